/*
 * Finds runs whose parts' summaries stop short of their last sample and builds the missing rows.
 * ReadPart compares a part's last sample number with the highest last_n of its top-level rows.
 * SummaryBuilder::Begin refuses runs being recorded or with an unmerged spill, then reads the
 * break times and lists the parts to do. Each Step reads one slice of samples through a
 * SummaryPyramid and commits the closed rows with Store, keeping them across a Busy failure.
 * BuildSummaries calls Begin once, then Step until done, retrying Busy with a short sleep and
 * reporting progress.
 */
#include "journal/summary_index.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journal/item_store.h"
#include "journal/run_summaries.h"
#include "journal/schema.h"
#include "journal/spill_file.h"

namespace ql::journal {

namespace {

// How long a slice waits for a journal another program holds.
constexpr std::chrono::milliseconds kBusyRetry{20};
// 250 attempts 20 ms apart: the build gives up after about five seconds of a held journal.
constexpr int kBusyAttempts = 250;

std::optional<double> ColumnOptional(sqlite3_stmt* s, int column) {
  // A NULL value is an over-range sample, which the summaries see as no value.
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s, column);
}

// Commits `rows` of part `part_id` in one transaction; Busy at once when
// another program holds the journal.
Status Store(Db& db, std::int64_t part_id, const std::vector<SummaryRow>& rows) {
  if (rows.empty()) return Status::Ok();
  if (Status begun = db.Exec("BEGIN IMMEDIATE"); !begun.ok()) return begun;
  Statement insert(db.Handle(), kInsertSummary);
  Status stored = insert.Ok() ? Status::Ok() : db.Failure("cannot store a summary");
  for (const SummaryRow& row : rows) {
    // After the first failure no further row is inserted, and the failure falls through to the
    // rollback.
    if (!stored.ok()) break;
    stored = InsertSummary(db, insert.Get(), part_id, row);
  }
  if (stored.ok()) stored = db.Exec("COMMIT");
  if (!stored.ok()) static_cast<void>(db.Exec("ROLLBACK"));  // the failure is what is told
  return stored;
}

// The part's last sample's number and the highest its top level's rows
// reach: equal once the part is summarised.
Status ReadPart(Db& db, std::int64_t part_id, std::int64_t& samples, std::int64_t& covered) {
  // A part's sample keys lie strictly between keys.after and keys.before, and a sample's number is
  // its key minus keys.after.
  const SampleKeys keys = KeysOfPart(part_id);
  Statement last(db.Handle(), "SELECT max(id) FROM samples WHERE id > ? AND id < ?");
  Statement top(db.Handle(), "SELECT max(last_n) FROM summaries WHERE part_id=? AND level=?");
  if (!last.Ok() || !top.Ok()) return db.Failure("cannot read a part's samples");
  sqlite3_bind_int64(last.Get(), 1, keys.after);
  sqlite3_bind_int64(last.Get(), 2, keys.before);
  sqlite3_bind_int64(top.Get(), 1, part_id);
  sqlite3_bind_int(top.Get(), 2, kSummaryLevels - 1);
  if (sqlite3_step(last.Get()) != SQLITE_ROW || sqlite3_step(top.Get()) != SQLITE_ROW)
    return db.Failure("cannot read a part's samples");
  // For example, keys.after 1000 and max id 1042 give 42; a part with no samples gives 0.
  samples = sqlite3_column_type(last.Get(), 0) == SQLITE_NULL
                     ? 0
                     : sqlite3_column_int64(last.Get(), 0) - keys.after;
  // max over no rows is NULL, which sqlite3_column_int64 reads as 0, so a part without rows counts
  // as covered up to 0.
  covered = sqlite3_column_int64(top.Get(), 0);
  return Status::Ok();
}

}  // namespace

Status ReadBreakTimes(Db& db, std::int64_t run_id, std::int64_t start_us, BreakTimes& breaks) {
  Statement events(db.Handle(), "SELECT utc_us, kind FROM events WHERE run_id=?");
  if (!events.Ok()) return db.Failure("cannot read the journal's events");
  sqlite3_bind_int64(events.Get(), 1, run_id);
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(events.Get())) == SQLITE_ROW) {
    const std::string kind = ColumnText(events.Get(), 1);
    const bool breaking = std::any_of(std::begin(kBreakKinds), std::end(kBreakKinds),
                                      [&kind](RunEventKind k) { return kind == RunEventName(k); });
    if (breaking) breaks.Add(EventMs(sqlite3_column_int64(events.Get(), 0), start_us));
  }
  if (stepped != SQLITE_DONE) return db.Failure("cannot read the journal's events");
  return Status::Ok();
}

StatusOr<std::vector<std::int64_t>> RunsLackingSummaries(Db& db) {
  std::vector<std::int64_t> runs;
  // Layouts below 3 keep no summaries, so no run lacks them.
  if (db.Layout() < 3) return runs;
  Statement q(db.Handle(), "SELECT run_id, id FROM parts ORDER BY run_id, seq");
  if (!q.Ok()) return db.Failure("cannot read the journal's parts");
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    const std::int64_t run = sqlite3_column_int64(q.Get(), 0);
    // Rows come ordered by run, so once a run is listed its remaining parts are skipped: one
    // lacking part suffices.
    if (!runs.empty() && runs.back() == run) continue;
    std::int64_t samples = 0;
    std::int64_t covered = 0;
    if (Status read = ReadPart(db, sqlite3_column_int64(q.Get(), 1), samples, covered); !read.ok())
      return read;
    if (samples > covered && !db.Lock().IsOwned(run)) runs.push_back(run);
  }
  if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's parts");
  return runs;
}

Status SummaryBuilder::Begin(Db& db, std::int64_t run_id) {
  *this = SummaryBuilder();
  run_id_ = run_id;
  if (db.Layout() < 3) return Status::Invalid("the journal's layout keeps no summaries");
  Statement run(db.Handle(), "SELECT uid, start_us FROM runs WHERE id=?");
  if (!run.Ok()) return db.Failure("cannot read the journal's runs");
  sqlite3_bind_int64(run.Get(), 1, run_id);
  const int found = sqlite3_step(run.Get());
  if (found == SQLITE_DONE)
    return Status::NotFound("no run " + std::to_string(run_id) + " in the journal");
  if (found != SQLITE_ROW) return db.Failure("cannot read the journal's runs");
  const std::string uid = ColumnText(run.Get(), 0);
  const std::int64_t start_us = sqlite3_column_int64(run.Get(), 1);
  // Checked only after the run was found, so a missing run is NotFound rather than Busy.
  if (db.Lock().IsOwned(run_id))
    return Status::Busy("run " + std::to_string(run_id) +
                        " is being recorded; its writer summarises it");
  const std::vector<std::string> spills = SpillFiles(db.Path());
  // A spill of this run's uid holds samples not in the journal yet, so rows built now would stop
  // short of them.
  if (std::find(spills.begin(), spills.end(), SpillPath(db.Path(), uid)) != spills.end())
    return Status::Busy("run " + std::to_string(run_id) +
                        " has samples in a spill file not merged yet");

  if (Status read = ReadBreakTimes(db, run_id, start_us, breaks_); !read.ok()) return read;
  Statement q(db.Handle(), "SELECT id FROM parts WHERE run_id=? ORDER BY seq");
  if (!q.Ok()) return db.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  std::vector<std::int64_t> parts;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) parts.push_back(sqlite3_column_int64(q.Get(), 0));
  if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's parts");
  for (const std::int64_t id : parts) {
    std::int64_t samples = 0;
    std::int64_t covered = 0;
    if (Status read = ReadPart(db, id, samples, covered); !read.ok()) return read;
    if (samples > covered) {
      todo_.push_back({id, samples});
      total_ += samples;
    }
  }
  // Reading starts just before the first part's first sample.
  if (!todo_.empty()) after_ = KeysOfPart(todo_.front().id).after;
  return Status::Ok();
}

StatusOr<bool> SummaryBuilder::Step(Db& db, std::int64_t slice) {
  // New samples are read only when no rows wait, so after a Busy commit the same rows are retried
  // without reading again.
  if (rows_.empty() && part_ < todo_.size()) {
    const std::int64_t part_id = todo_[part_].id;
    const SampleKeys keys = KeysOfPart(part_id);
    Statement q(db.Handle(),
                "SELECT id, ms, value FROM samples WHERE id > ? AND id < ? ORDER BY id LIMIT ?");
    if (!q.Ok()) return db.Failure("cannot read the journal's samples");
    sqlite3_bind_int64(q.Get(), 1, after_);
    sqlite3_bind_int64(q.Get(), 2, keys.before);
    sqlite3_bind_int64(q.Get(), 3, slice);
    std::int64_t read = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
      const SummarySample sample{sqlite3_column_int64(q.Get(), 0) - keys.after,
                                 sqlite3_column_int64(q.Get(), 1), ColumnOptional(q.Get(), 2)};
      pyramid_.Add(sample, breaks_, rows_);
      // Advances to the last key read, so the next slice continues just past it.
      after_ = keys.after + sample.number;
      ++read;
    }
    if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's samples");
    // Recorded because part_ may move on below before these rows are committed.
    rows_part_ = part_id;
    done_ += read;
    // Fewer rows than the LIMIT means the part has no more samples. A part of exactly 131072
    // samples takes two full slices and a third that reads none and closes it.
    if (read < slice) {
      // The part's end: its open buckets close, and the next part begins.
      pyramid_.Close(rows_);
      // A fresh pyramid, so the next part's buckets do not continue this part's.
      pyramid_ = SummaryPyramid();
      if (++part_ < todo_.size()) after_ = KeysOfPart(todo_[part_].id).after;
    }
  }
  // Store returns Ok at once for no rows, opening no transaction.
  if (Status stored = Store(db, rows_part_, rows_); !stored.ok()) return stored;
  rows_.clear();
  return part_ >= todo_.size();
}

Status BuildSummaries(Db& db, std::int64_t run_id, const IndexProgress& progress) {
  SummaryBuilder builder;
  if (Status begun = builder.Begin(db, run_id); !begun.ok()) return begun;
  for (int busy = 0;;) {
    // Done is taken before the step, so progress is told only when a step read samples.
    const std::int64_t before = builder.Done();
    const StatusOr<bool> stepped = builder.Step(db);
    if (!stepped.ok()) {
      // Another program holds the journal: its commit takes milliseconds.
      if (stepped.status().code() != Status::Code::kBusy || ++busy >= kBusyAttempts)
        return stepped.status();
      std::this_thread::sleep_for(kBusyRetry);
      continue;
    }
    // Reset after each success, so the limit counts consecutive Busy failures only.
    busy = 0;
    if (progress && builder.Done() > before) progress(builder.Done(), builder.Total());
    if (*stepped) return Status::Ok();
  }
}

}  // namespace ql::journal
