/*
 * Reads the journal for a publisher. Each part's samples lie in one id range, so a part's count is
 * its newest id less the start of that range, found with one max() seek instead of counting rows.
 * SamplesAfter joins each sample to its part and run, then numbers it within the run by adding the
 * samples of the run's earlier parts. SamplesBefore works that sum out once per part and keeps it
 * in samples_before_. CountAfter uses the same per-part counts to say how many samples wait past a
 * cursor. The other methods are single queries over runs, events, publish cursors and marks.
 */
#include "journal/outbox.h"

#include "journal/schema.h"
#include "journal/stored_line.h"

namespace ql::journal {

// The count is the newest id in the part's range less keys.after, so a part whose newest sample is
// keys.after + 7 holds 7; a part with no samples gets NULL from max() and counts 0.
StatusOr<std::int64_t> Outbox::PartSamples(std::int64_t part_id) {
  const SampleKeys keys = KeysOfPart(part_id);
  Statement q(db_.Handle(), "SELECT max(id) FROM samples WHERE id > ? AND id < ?");
  if (!q.Ok()) return db_.Failure("cannot read the journal's samples");
  sqlite3_bind_int64(q.Get(), 1, keys.after);
  sqlite3_bind_int64(q.Get(), 2, keys.before);
  if (sqlite3_step(q.Get()) != SQLITE_ROW) return db_.Failure("cannot read the journal's samples");
  if (sqlite3_column_type(q.Get(), 0) == SQLITE_NULL) return std::int64_t{0};
  return sqlite3_column_int64(q.Get(), 0) - keys.after;
}

StatusOr<std::int64_t> Outbox::SamplesBefore(std::int64_t part_id, std::int64_t run_id,
                                             int part_seq) {
  // Answered from samples_before_ after the first call for a part, with no further queries.
  if (const auto known = samples_before_.find(part_id); known != samples_before_.end())
    return known->second;
  Statement q(db_.Handle(), "SELECT id FROM parts WHERE run_id = ? AND seq < ?");
  if (!q.Ok()) return db_.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  sqlite3_bind_int(q.Get(), 2, part_seq);
  // The ids are gathered before any count is taken, so this statement has finished stepping before
  // PartSamples prepares its own.
  std::vector<std::int64_t> earlier;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) earlier.push_back(sqlite3_column_int64(q.Get(), 0));
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's parts");
  // Sums the counts of the run's parts with a lower seq: earlier parts of 100 and 20 samples give
  // 120.
  std::int64_t before = 0;
  for (const std::int64_t id : earlier) {
    const StatusOr<std::int64_t> count = PartSamples(id);
    if (!count.ok()) return count.status();
    before += *count;
  }
  samples_before_[part_id] = before;
  return before;
}

StatusOr<std::vector<OutboxSample>> Outbox::SamplesAfter(std::int64_t after, std::int64_t up_to,
                                                         std::size_t limit) {
  Statement q(db_.Handle(),
              "SELECT s.id, s.ms, s.utc_offset_s, s.value, p.id, p.seq, p.function, p.unit,"
              " p.range, p.base_unit, p.factor, r.id, r.start_us"
              " FROM samples s JOIN parts p ON p.id = s.id >> 32 JOIN runs r ON r.id = p.run_id"
              " WHERE s.id > ? AND s.id <= ? ORDER BY s.id LIMIT ?");
  if (!q.Ok()) return db_.Failure("cannot read the journal's samples");
  sqlite3_stmt* s = q.Get();
  sqlite3_bind_int64(s, 1, after);
  sqlite3_bind_int64(s, 2, up_to);
  // Rows come in id order, so the id of the last row returned can serve as the next call's
  // `after`.
  sqlite3_bind_int64(s, 3, static_cast<std::int64_t>(limit));
  std::vector<OutboxSample> samples;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    OutboxSample sample;
    sample.id = sqlite3_column_int64(s, 0);
    // A sample's wall time is worked out from its run's start_us (column 12) and the sample's ms
    // column.
    const std::optional<std::int64_t> utc_us =
        SampleUtcUs(sqlite3_column_int64(s, 12), sqlite3_column_int64(s, 1));
    if (!utc_us) continue;  // a damaged row tells no time: nothing to say of it
    sample.time = {*utc_us, sqlite3_column_int(s, 2)};
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) sample.value = sqlite3_column_double(s, 3);
    const std::int64_t part_id = sqlite3_column_int64(s, 4);
    sample.part_seq = sqlite3_column_int(s, 5);
    sample.part.function = Latin1ColumnText(s, 6);
    sample.part.unit = Latin1ColumnText(s, 7);
    sample.part.range = Latin1ColumnText(s, 8);
    sample.part.base_unit = Latin1ColumnText(s, 9);
    sample.part.factor = sqlite3_column_double(s, 10);
    sample.run_id = sqlite3_column_int64(s, 11);
    const StatusOr<std::int64_t> before = SamplesBefore(part_id, sample.run_id, sample.part_seq);
    if (!before.ok()) return before.status();
    // The number in the run is the samples of earlier parts plus the sample's place in its own
    // part: 120 before and an id of keys.after + 5 give run_seq 125.
    sample.run_seq = *before + (sample.id - KeysOfPart(part_id).after);
    samples.push_back(std::move(sample));
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's samples");
  return samples;
}

// Each part's newest id comes from a subquery over the range p.id * 2^32 to (p.id + 1) * 2^32,
// exclusive at both ends; for a part without samples it is NULL, which column_int64 reads as 0.
StatusOr<std::vector<OutboxPart>> Outbox::PartsFrom(std::int64_t from_part) {
  Statement q(db_.Handle(),
              "SELECT p.id, p.run_id, (SELECT max(s.id) FROM samples s"
              " WHERE s.id > p.id * 4294967296 AND s.id < (p.id + 1) * 4294967296)"
              " FROM parts p WHERE p.id >= ? ORDER BY p.id");
  if (!q.Ok()) return db_.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, from_part);
  std::vector<OutboxPart> parts;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(q.Get(), 0);
    if (KeysOfPart(id).after == 0) continue;  // no samples in a damaged file's part
    parts.push_back({id, sqlite3_column_int64(q.Get(), 1), sqlite3_column_int64(q.Get(), 2)});
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's parts");
  return parts;
}

StatusOr<std::int64_t> Outbox::NewestSampleId() {
  // coalesce turns max() over an empty table into 0.
  Statement q(db_.Handle(), "SELECT coalesce(max(id), 0) FROM samples");
  if (!q.Ok() || sqlite3_step(q.Get()) != SQLITE_ROW)
    return db_.Failure("cannot read the journal's samples");
  return sqlite3_column_int64(q.Get(), 0);
}

StatusOr<std::int64_t> Outbox::CountAfter(std::int64_t after) {
  // Starts at part after >> 32, the part whose range holds `after`. With after =
  // KeysOfPart(5).after + 3 and part 5 holding 10 samples, done is 3 and 7 count; a later part's
  // range starts above `after`, so done is 0 and all its samples count.
  Statement q(db_.Handle(), "SELECT id FROM parts WHERE id >= ? ORDER BY id");
  if (!q.Ok()) return db_.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, after >> 32);
  std::vector<std::int64_t> parts;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) parts.push_back(sqlite3_column_int64(q.Get(), 0));
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's parts");
  std::int64_t count = 0;
  for (const std::int64_t id : parts) {
    const StatusOr<std::int64_t> samples = PartSamples(id);
    if (!samples.ok()) return samples.status();
    const std::int64_t first = KeysOfPart(id).after;
    const std::int64_t done = after > first ? after - first : 0;
    if (*samples > done) count += *samples - done;
  }
  return count;
}

StatusOr<std::optional<std::int64_t>> Outbox::Cursor(const std::string& broker) {
  // A journal older than kCursorsLayout has no publish_cursors table, so it answers as for a
  // broker without a row: an empty optional.
  if (db_.Layout() < kCursorsLayout) return std::optional<std::int64_t>();
  Statement q(db_.Handle(), "SELECT sample_id FROM publish_cursors WHERE broker = ?");
  if (!q.Ok()) return db_.Failure("cannot read the journal's publish cursors");
  BindText(q.Get(), 1, broker);
  const int rc = sqlite3_step(q.Get());
  if (rc == SQLITE_DONE) return std::optional<std::int64_t>();
  if (rc != SQLITE_ROW) return db_.Failure("cannot read the journal's publish cursors");
  return std::optional<std::int64_t>(sqlite3_column_int64(q.Get(), 0));
}

StatusOr<std::int64_t> Outbox::RecordedRun(std::int64_t start_us, std::int64_t pid) {
  // Several runs may share start_us and pid; the one with the highest id is taken.
  Statement q(db_.Handle(),
              "SELECT id FROM runs WHERE start_us = ? AND pid = ? ORDER BY id DESC LIMIT 1");
  if (!q.Ok()) return db_.Failure("cannot read the journal's runs");
  sqlite3_bind_int64(q.Get(), 1, start_us);
  sqlite3_bind_int64(q.Get(), 2, pid);
  const int rc = sqlite3_step(q.Get());
  if (rc == SQLITE_DONE) return Status::NotFound("the run is not in the journal yet");
  if (rc != SQLITE_ROW) return db_.Failure("cannot read the journal's runs");
  return sqlite3_column_int64(q.Get(), 0);
}

StatusOr<std::vector<OutboxEvent>> Outbox::EventsAfter(std::int64_t run_id,
                                                       std::int64_t after_seq) {
  Statement q(db_.Handle(),
              "SELECT seq, utc_us, utc_offset_s, kind, detail FROM events"
              " WHERE run_id = ? AND seq > ? ORDER BY seq");
  if (!q.Ok()) return db_.Failure("cannot read the run's events");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  sqlite3_bind_int64(q.Get(), 2, after_seq);
  std::vector<OutboxEvent> events;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    OutboxEvent event;
    event.seq = sqlite3_column_int64(q.Get(), 0);
    event.time = {sqlite3_column_int64(q.Get(), 1), sqlite3_column_int(q.Get(), 2)};
    event.kind = ColumnText(q.Get(), 3);
    // kind is kept as stored text, detail is converted to Latin-1 as OutboxEvent holds it.
    event.detail = Latin1ColumnText(q.Get(), 4);
    events.push_back(std::move(event));
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the run's events");
  return events;
}

StatusOr<std::vector<Mark>> Outbox::MarksAfter(std::int64_t run_id, std::int64_t after_id) {
  return RunMarksAfter(db_, run_id, after_id);
}

}  // namespace ql::journal
