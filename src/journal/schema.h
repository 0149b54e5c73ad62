#pragma once
// The journal's tables; docs/journal.md describes them column by column.
//
// A sample's id is its part's id times 2^32 plus its number in the part
// (1, 2, ...): a part's samples are one range of the table's own key, found
// and counted without an index of their own, and they go with their part
// (trigger parts_take_samples). Run and part ids are never reused
// (AUTOINCREMENT): a writer or a spill file that names a deleted one never
// lands in another run's rows.
//
// Every row a writer makes has a key of its own making, so that a spill
// file merged twice adds each row once: a run's uid, a part's (run, seq), a
// sample's id, an event's (run, seq), a summary's (part, level, bucket,
// first sample).
//
// A mark (a note the user adds to a run, from any program, while it records
// or later) is a table of its own with ids SQLite gives: it is never part of
// what a recording writer keys, so no writer's event can collide with it.
//
// `journal_info` is one row: the journal's id, a random UUID made with the
// file (or by the migration to layout 4), which tells a broker's subscriber
// whose run a reading is. `publish_cursors` holds, per broker, the newest
// sample it acknowledged: publishing goes on after it.
//
// `summaries` holds the pyramid of summary.h: per part and level, one row a
// closed time bucket (a clock set back gives a bucket a second row, keyed
// by its first sample's number). Values are in the part's unit, as the
// samples'. A part's rows of a level cover its samples up to the highest
// last_n (the index finds it); later samples are read one by one.

#include <cstdint>

namespace ql::journal {

// PRAGMA user_version of a journal in this layout; 0 is a new, empty file.
inline constexpr int kSchemaVersion = 4;
// The layouts that brought the marks and the publish cursors.
inline constexpr int kMarksLayout = 3;
inline constexpr int kCursorsLayout = 4;

inline constexpr const char kSchema[] = R"sql(
CREATE TABLE runs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  uid TEXT NOT NULL UNIQUE,
  start_us INTEGER NOT NULL,
  start_offset_s INTEGER NOT NULL,
  end_us INTEGER,
  program_version TEXT NOT NULL,
  face TEXT NOT NULL,
  device_path TEXT NOT NULL,
  port_name TEXT NOT NULL,
  sampling_ms INTEGER NOT NULL,
  db_reference REAL NOT NULL,
  state TEXT NOT NULL,
  pid INTEGER NOT NULL,
  boot_id TEXT NOT NULL,
  heartbeat_us INTEGER NOT NULL);
CREATE TABLE parts(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  function TEXT NOT NULL,
  unit TEXT NOT NULL,
  range TEXT NOT NULL,
  base_unit TEXT NOT NULL,
  factor REAL NOT NULL);
CREATE UNIQUE INDEX parts_by_run ON parts(run_id, seq);
CREATE TABLE samples(
  id INTEGER PRIMARY KEY,
  ms INTEGER NOT NULL,
  utc_offset_s INTEGER NOT NULL,
  value REAL,
  line TEXT NOT NULL);
CREATE TRIGGER parts_take_samples AFTER DELETE ON parts BEGIN
  DELETE FROM samples WHERE id > old.id * 4294967296 AND id < (old.id + 1) * 4294967296;
END;
CREATE TABLE events(
  id INTEGER PRIMARY KEY,
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  utc_us INTEGER NOT NULL,
  utc_offset_s INTEGER NOT NULL,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL);
CREATE UNIQUE INDEX events_by_run ON events(run_id, seq);
CREATE TABLE marks(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  utc_us INTEGER NOT NULL,
  utc_offset_s INTEGER NOT NULL,
  text TEXT NOT NULL,
  created_us INTEGER NOT NULL,
  edited_us INTEGER);
CREATE INDEX marks_by_run ON marks(run_id, utc_us);
CREATE TABLE summaries(
  part_id INTEGER NOT NULL REFERENCES parts(id) ON DELETE CASCADE,
  level INTEGER NOT NULL,
  slot INTEGER NOT NULL,
  first_n INTEGER NOT NULL,
  last_n INTEGER NOT NULL,
  first_ms INTEGER NOT NULL,
  last_ms INTEGER NOT NULL,
  first_value REAL,
  last_value REAL,
  count INTEGER NOT NULL,
  over INTEGER NOT NULL,
  min REAL,
  max REAL,
  mean REAL,
  m2 REAL,
  area REAL NOT NULL,
  PRIMARY KEY(part_id, level, slot, first_n)) WITHOUT ROWID;
CREATE INDEX summaries_by_number ON summaries(part_id, level, last_n);
CREATE TABLE journal_info(
  one INTEGER PRIMARY KEY CHECK(one = 1),
  id TEXT NOT NULL);
CREATE TABLE publish_cursors(
  broker TEXT PRIMARY KEY,
  sample_id INTEGER NOT NULL,
  updated_us INTEGER NOT NULL);
)sql";

// The ids of a part's samples lie strictly between these two. Part ids
// outside 1 .. kMaxPartId (a damaged file) hold no samples.
inline constexpr std::int64_t kMaxPartId = (std::int64_t{1} << 30) - 1;
struct SampleKeys {
  std::int64_t after = 0;   // the part's id times 2^32
  std::int64_t before = 0;  // the next part's first key
};
inline constexpr SampleKeys KeysOfPart(std::int64_t part_id) {
  if (part_id < 1 || part_id > kMaxPartId) return {0, 0};
  return {part_id << 32, (part_id + 1) << 32};
}

}  // namespace ql::journal
