/*
 * Acts on a journal's runs from outside their writers, going by the owner lock rather than the
 * stored state. DeleteRun checks that the run exists and that no live process owns it. It then
 * empties each part's sample key range in slices, one short transaction per slice, and deletes the
 * run row last. TakeUnfinishedRuns reads the recording or paused runs no process owns and marks
 * each one unfinished with a conditional update, so that among competing programs only the one
 * whose update changes the row reports it.
 */
#include "journal/run_actions.h"

#include <chrono>

#include "journal/run_state.h"
#include "journal/schema.h"
#include "journal/short_transaction.h"

namespace ql::journal {

namespace {

// Sample keys one delete transaction covers: a few milliseconds of work.
constexpr std::int64_t kDeleteChunk = 5000;
// How long `journal delete` waits for a writer's commit before it gives up.
constexpr std::chrono::milliseconds kDeleteWait{5000};

// For statements that return no rows: a failed prepare, or a step ending in anything but
// SQLITE_DONE, becomes db.Failure(what).
Status Step(Db& db, Statement& s, const std::string& what) {
  if (!s.Ok() || sqlite3_step(s.Get()) != SQLITE_DONE) return db.Failure(what);
  return Status::Ok();
}

}  // namespace

// For example, a stored "paused" with no owner reads as "unfinished", while "finished" comes back
// as stored whatever `owned` says.
std::string EffectiveState(const std::string& stored, bool owned) {
  if (!run_state::WasRecording(stored)) return stored;
  return owned ? stored : std::string(run_state::kUnfinished);
}

Status DeleteRun(Db& db, std::int64_t run_id, std::chrono::milliseconds wait) {
  const std::string run = "run " + std::to_string(run_id);
  Statement q(db.Handle(), "SELECT state FROM runs WHERE id=?");
  if (!q.Ok()) return db.Failure("cannot read the journal");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  const int rc = sqlite3_step(q.Get());
  if (rc == SQLITE_DONE) return Status::NotFound("no " + run + " in the journal");
  if (rc != SQLITE_ROW) return db.Failure("cannot read the journal");
  sqlite3_reset(q.Get());
  // Its writer still has it, whatever its state says.
  if (db.Lock().IsOwned(run_id)) return Status::Busy(run + " is still being recorded");

  std::vector<std::int64_t> parts;
  Statement p(db.Handle(), "SELECT id FROM parts WHERE run_id=?");
  if (!p.Ok()) return db.Failure("cannot read the journal");
  sqlite3_bind_int64(p.Get(), 1, run_id);
  while (sqlite3_step(p.Get()) == SQLITE_ROW) parts.push_back(sqlite3_column_int64(p.Get(), 0));
  // The samples first, a slice of keys at a time; then the rows that name
  // them, at once.
  for (const std::int64_t part : parts) {
    const SampleKeys keys = KeysOfPart(part);
    Statement last(db.Handle(), "SELECT max(id) FROM samples WHERE id > ? AND id < ?");
    if (!last.Ok()) return db.Failure("cannot read the journal");
    sqlite3_bind_int64(last.Get(), 1, keys.after);
    sqlite3_bind_int64(last.Get(), 2, keys.before);
    if (sqlite3_step(last.Get()) != SQLITE_ROW) return db.Failure("cannot read the journal");
    // Taking the max bounds the slices to keys that exist rather than the part's whole 2^32 range.
    // With no samples, or a part id outside KeysOfPart's range (keys {0, 0}), end equals after and
    // no slice runs.
    const std::int64_t end = sqlite3_column_type(last.Get(), 0) == SQLITE_NULL
                                 ? keys.after
                                 : sqlite3_column_int64(last.Get(), 0);
    // Each slice commits keys (from, min(end, from + 5000)] on its own: with end = after + 12000
    // that makes three transactions, the last holding 2000 keys. Slices already committed stay
    // deleted if a later one fails.
    for (std::int64_t from = keys.after; from < end; from += kDeleteChunk) {
      Status sliced = InShortTransaction(db, wait, [&] {
        Statement d(db.Handle(), "DELETE FROM samples WHERE id > ? AND id <= ?");
        if (d.Ok()) {
          sqlite3_bind_int64(d.Get(), 1, from);
          sqlite3_bind_int64(d.Get(), 2, std::min(end, from + kDeleteChunk));
        }
        return Step(db, d, "cannot delete " + run);
      });
      if (!sliced.ok()) return sliced;
    }
  }
  // The run row goes last; the schema's ON DELETE CASCADE and its parts_take_samples trigger cover
  // the rows that name it.
  return InShortTransaction(db, wait, [&] {
    Statement d(db.Handle(), "DELETE FROM runs WHERE id=?");
    if (d.Ok()) sqlite3_bind_int64(d.Get(), 1, run_id);
    return Step(db, d, "cannot delete " + run);
  });
}

Status DeleteRun(const std::string& path, std::int64_t run_id) {
  Db db;
  if (Status opened = db.Open(path); !opened.ok()) return opened;
  return DeleteRun(db, run_id, kDeleteWait);
}

Status TakeUnfinishedRuns(Db& db, std::vector<UnfinishedRun>& runs) {
  runs.clear();
  Statement q(db.Handle(),
              "SELECT id, state, start_us, start_offset_s FROM runs WHERE state IN (?, ?)"
              " ORDER BY id");
  Statement mark(db.Handle(), "UPDATE runs SET state=? WHERE id=? AND state=?");
  Statement count(db.Handle(),
                  "SELECT count(*) FROM parts p JOIN samples s"
                  " ON s.id > p.id * 4294967296 AND s.id < (p.id + 1) * 4294967296"
                  " WHERE p.run_id=?");
  if (!q.Ok() || !mark.Ok() || !count.Ok()) return db.Failure("cannot read the journal");
  BindText(q.Get(), 1, run_state::kRecording);
  BindText(q.Get(), 2, run_state::kPaused);
  BindText(mark.Get(), 1, run_state::kUnfinished);
  std::vector<std::pair<UnfinishedRun, std::string>> left;
  int rc;
  // Every row is read before any update, so the table does not change under the open query; runs a
  // live process owns are skipped.
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    UnfinishedRun run;
    run.id = sqlite3_column_int64(q.Get(), 0);
    run.start_us = sqlite3_column_int64(q.Get(), 2);
    run.start_offset_s = sqlite3_column_int(q.Get(), 3);
    if (!db.Lock().IsOwned(run.id)) left.emplace_back(run, ColumnText(q.Get(), 1));
  }
  if (rc != SQLITE_DONE) return db.Failure("cannot read the journal");
  for (auto& [run, stored] : left) {
    sqlite3_bind_int64(mark.Get(), 2, run.id);
    BindText(mark.Get(), 3, stored);
    // The update matches only while the state is still the one just read, so when programs race
    // only one of them changes the row.
    rc = sqlite3_step(mark.Get());
    sqlite3_reset(mark.Get());
    if (rc != SQLITE_DONE) return db.Failure("cannot note the unfinished runs");
    // Another program that took it first tells of it.
    if (sqlite3_changes(db.Handle()) != 1) continue;
    sqlite3_bind_int64(count.Get(), 1, run.id);
    // Counts across all the run's parts by their key ranges; if the count fails, samples stays 0.
    if (sqlite3_step(count.Get()) == SQLITE_ROW) run.samples = sqlite3_column_int64(count.Get(), 0);
    sqlite3_reset(count.Get());
    runs.push_back(run);
  }
  return Status::Ok();
}

}  // namespace ql::journal
