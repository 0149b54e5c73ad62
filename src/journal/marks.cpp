/*
 * Writes and reads a run's marks, and adds late run events, on a Db connection of the caller's.
 * Each add, edit, delete and late event runs inside InShortTransaction with kMarkWait, so each is
 * one transaction of its own. Reads return nothing, without querying, for journals older than
 * kMarksLayout. ReadMarksVersion gives a small fingerprint of a run's marks, so a view can decide
 * whether to read RunMarks again. NewestLiveRun picks the run a live program is recording.
 */
#include "journal/marks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "journal/run_state.h"
#include "journal/schema.h"
#include "journal/short_transaction.h"

namespace ql::journal {

namespace {

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Only space, tab, newline and carriage return count as blank. all_of on an empty range is true,
// so "" is refused as well.
Status CheckText(std::string_view text) {
  const bool blank = std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  });
  if (blank) return Status::Invalid("a mark needs a text");
  return Status::Ok();
}

// Runs `sql` with `id` as ?1 and `text` as ?2 (when given); NotFound
// (`missing`) when it changed no row.
Status ChangeOne(Db& db, const char* sql, std::int64_t id, std::optional<std::string_view> text,
                 const std::string& missing) {
  return InShortTransaction(db, kMarkWait, [&] {
    Statement change(db.Handle(), sql);
    if (!change.Ok()) return db.Failure("cannot change the mark");
    sqlite3_bind_int64(change.Get(), 1, id);
    if (text) {
      BindText(change.Get(), 2, *text);
      // The time of the change is bound as ?3. EditMark's statement stores it as edited_us.
      sqlite3_bind_int64(change.Get(), 3, NowUs());
    }
    if (sqlite3_step(change.Get()) != SQLITE_DONE) return db.Failure("cannot change the mark");
    // Zero changed rows means no mark had that id, which is reported as NotFound rather than as
    // success.
    if (sqlite3_changes(db.Handle()) == 0) return Status::NotFound(missing);
    return Status::Ok();
  });
}

std::string NoMark(std::int64_t mark_id) {
  return "no mark " + std::to_string(mark_id) + " in the journal";
}

}  // namespace

Status OpenJournalToMark(Db& db, const std::string& path) {
  if (Status usable = CheckJournalPath(path); !usable.ok()) return usable;
  std::error_code ec;
  // A missing file gives NotFound before Open is tried.
  if (!std::filesystem::exists(path, ec)) return Status::NotFound("there is no journal at " + path);
  return db.Open(path);
}

StatusOr<std::int64_t> AddMark(Db& db, std::int64_t run_id, WallTime at, std::string_view text) {
  if (Status usable = CheckText(text); !usable.ok()) return usable;
  std::int64_t id = 0;
  const Status added = InShortTransaction(db, kMarkWait, [&] {
    // The run's existence is checked inside the same transaction as the insert.
    Statement run(db.Handle(), "SELECT 1 FROM runs WHERE id=?");
    Statement insert(db.Handle(),
                     "INSERT INTO marks(run_id, utc_us, utc_offset_s, text, created_us)"
                     " VALUES(?, ?, ?, ?, ?)");
    if (!run.Ok() || !insert.Ok()) return db.Failure("cannot add the mark");
    sqlite3_bind_int64(run.Get(), 1, run_id);
    const int found = sqlite3_step(run.Get());
    // A step that ends with no row means there is no such run.
    if (found == SQLITE_DONE)
      return Status::NotFound("no run " + std::to_string(run_id) + " in the journal");
    if (found != SQLITE_ROW) return db.Failure("cannot add the mark");
    sqlite3_bind_int64(insert.Get(), 1, run_id);
    sqlite3_bind_int64(insert.Get(), 2, at.utc_us);
    sqlite3_bind_int(insert.Get(), 3, at.utc_offset_s);
    BindText(insert.Get(), 4, text);
    // created_us is when the mark was written, apart from `at`, which is the moment in the run
    // that the mark points to.
    sqlite3_bind_int64(insert.Get(), 5, NowUs());
    if (sqlite3_step(insert.Get()) != SQLITE_DONE) return db.Failure("cannot add the mark");
    // Read inside the transaction, right after this connection's insert, so it is the new mark's
    // id.
    id = sqlite3_last_insert_rowid(db.Handle());
    return Status::Ok();
  });
  if (!added.ok()) return added;
  return id;
}

Status AddLateEvent(Db& db, std::int64_t run_id, const RunEvent& event) {
  return InShortTransaction(db, kMarkWait, [&] {
    // INSERT ... SELECT FROM runs inserts nothing when the run is absent, and the zero change
    // count below turns that into NotFound. seq is one past the run's highest: with events 1 to 7
    // stored, the late one gets 8, and a run with no events gets 1.
    Statement insert(db.Handle(),
                     "INSERT INTO events(run_id, seq, utc_us, utc_offset_s, kind, detail)"
                     " SELECT id, (SELECT COALESCE(MAX(seq), 0) + 1 FROM events WHERE run_id=?1),"
                     " ?2, ?3, ?4, ?5 FROM runs WHERE id=?1");
    if (!insert.Ok()) return db.Failure("cannot add the event");
    sqlite3_bind_int64(insert.Get(), 1, run_id);
    sqlite3_bind_int64(insert.Get(), 2, event.time.utc_us);
    sqlite3_bind_int(insert.Get(), 3, event.time.utc_offset_s);
    BindText(insert.Get(), 4, RunEventName(event.kind));
    BindText(insert.Get(), 5, event.detail);
    if (sqlite3_step(insert.Get()) != SQLITE_DONE) return db.Failure("cannot add the event");
    if (sqlite3_changes(db.Handle()) == 0)
      return Status::NotFound("no run " + std::to_string(run_id) + " in the journal");
    return Status::Ok();
  });
}

Status EditMark(Db& db, std::int64_t mark_id, std::string_view text) {
  if (Status usable = CheckText(text); !usable.ok()) return usable;
  // ?2 takes the new text and ?3 the edit time, both bound by ChangeOne.
  return ChangeOne(db, "UPDATE marks SET text=?2, edited_us=?3 WHERE id=?1", mark_id, text,
                   NoMark(mark_id));
}

Status DeleteMark(Db& db, std::int64_t mark_id) {
  // No text is passed, so only ?1 is bound.
  return ChangeOne(db, "DELETE FROM marks WHERE id=?1", mark_id, std::nullopt, NoMark(mark_id));
}

namespace {

// A run's marks as `sql` selects them: id, utc_us, utc_offset_s, text,
// created_us, edited_us of run ?1, with ?2 bound to `after_id` when given.
StatusOr<std::vector<Mark>> ReadRunMarks(Db& db, const char* sql, std::int64_t run_id,
                                         std::optional<std::int64_t> after_id) {
  std::vector<Mark> marks;
  // An older layout yields an empty list, which is success and not an error.
  if (db.Layout() < kMarksLayout) return marks;
  Statement q(db.Handle(), sql);
  if (!q.Ok()) return db.Failure("cannot read the run's marks");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  if (after_id) sqlite3_bind_int64(q.Get(), 2, *after_id);
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    Mark mark;
    mark.id = sqlite3_column_int64(q.Get(), 0);
    mark.run_id = run_id;
    mark.time = {sqlite3_column_int64(q.Get(), 1), sqlite3_column_int(q.Get(), 2)};
    mark.text = ColumnText(q.Get(), 3);
    mark.created_us = sqlite3_column_int64(q.Get(), 4);
    // A NULL edited_us means the mark was never edited, and edited_us keeps Mark's default.
    if (sqlite3_column_type(q.Get(), 5) != SQLITE_NULL)
      mark.edited_us = sqlite3_column_int64(q.Get(), 5);
    marks.push_back(std::move(mark));
  }
  if (rc != SQLITE_DONE) return db.Failure("cannot read the run's marks");
  return marks;
}

}  // namespace

StatusOr<std::vector<Mark>> RunMarks(Db& db, std::int64_t run_id) {
  // Sorted by moment, with id breaking ties between marks at the same time.
  return ReadRunMarks(db,
                      "SELECT id, utc_us, utc_offset_s, text, created_us, edited_us FROM marks"
                      " WHERE run_id=?1 ORDER BY utc_us, id",
                      run_id, std::nullopt);
}

StatusOr<std::vector<Mark>> RunMarksAfter(Db& db, std::int64_t run_id, std::int64_t after_id) {
  // Only marks with an id above after_id, in id order. Edits to older marks do not show here, so
  // ReadMarksVersion's edit time is needed to notice them.
  return ReadRunMarks(db,
                      "SELECT id, utc_us, utc_offset_s, text, created_us, edited_us FROM marks"
                      " WHERE run_id=?1 AND id>?2 ORDER BY id",
                      run_id, after_id);
}

StatusOr<MarksVersion> ReadMarksVersion(Db& db, std::int64_t run_id) {
  MarksVersion version{0, 0, 0};
  // Old layouts report {0, 0, 0}, which is the same value a run without marks gets.
  if (db.Layout() < kMarksLayout) return version;
  // An edit leaves the count and ids alone: its time tells of it.
  Statement q(db.Handle(),
              "SELECT count(*), coalesce(max(id), 0), coalesce(max(edited_us), 0) FROM marks WHERE run_id=?");
  if (!q.Ok()) return db.Failure("cannot read the run's marks");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  if (sqlite3_step(q.Get()) != SQLITE_ROW) return db.Failure("cannot read the run's marks");
  version.count = sqlite3_column_int64(q.Get(), 0);
  version.newest_id = sqlite3_column_int64(q.Get(), 1);
  version.newest_edit_us = sqlite3_column_int64(q.Get(), 2);
  return version;
}

StatusOr<std::int64_t> NewestLiveRun(Db& db) {
  // Runs marked recording or paused are tried newest first, and the first whose owner lock is held
  // is returned. A run left in either state by a program that died is skipped, because nobody owns
  // its lock.
  Statement q(db.Handle(), "SELECT id FROM runs WHERE state IN (?, ?) ORDER BY id DESC");
  if (!q.Ok()) return db.Failure("cannot read the journal's runs");
  BindText(q.Get(), 1, run_state::kRecording);
  BindText(q.Get(), 2, run_state::kPaused);
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(q.Get(), 0);
    if (db.Lock().IsOwned(id)) return id;
  }
  if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's runs");
  return Status::NotFound("no run is being recorded in " + db.Path());
}

}  // namespace ql::journal
