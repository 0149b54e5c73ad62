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
constexpr int kBusyAttempts = 250;

struct PartToIndex {
  std::int64_t id = 0;
  std::int64_t samples = 0;  // the last sample's number
};

std::optional<double> ColumnOptional(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s, column);
}

// Commits `rows` of part `part_id` in one transaction, waiting while
// another program holds the journal.
Status Store(Db& db, std::int64_t part_id, const std::vector<SummaryRow>& rows) {
  if (rows.empty()) return Status::Ok();
  Status begun = db.Exec("BEGIN IMMEDIATE");
  for (int attempt = 1;
       !begun.ok() && begun.code() == Status::Code::kBusy && attempt < kBusyAttempts; ++attempt) {
    std::this_thread::sleep_for(kBusyRetry);
    begun = db.Exec("BEGIN IMMEDIATE");
  }
  if (!begun.ok()) return begun;
  Statement insert(db.Handle(), kInsertSummary);
  Status stored = insert.Ok() ? Status::Ok() : db.Failure("cannot store a summary");
  for (const SummaryRow& row : rows) {
    if (!stored.ok()) break;
    stored = InsertSummary(db, insert.Get(), part_id, row);
  }
  if (stored.ok()) stored = db.Exec("COMMIT");
  if (!stored.ok()) static_cast<void>(db.Exec("ROLLBACK"));  // the failure is what is told
  return stored;
}

// The part's last sample's number and the highest its top level's rows
// reach: equal once the part is summarised.
Status ReadPart(Db& db, PartToIndex& part, std::int64_t& covered) {
  const SampleKeys keys = KeysOfPart(part.id);
  Statement last(db.Handle(), "SELECT max(id) FROM samples WHERE id > ? AND id < ?");
  Statement top(db.Handle(), "SELECT max(last_n) FROM summaries WHERE part_id=? AND level=?");
  if (!last.Ok() || !top.Ok()) return db.Failure("cannot read a part's samples");
  sqlite3_bind_int64(last.Get(), 1, keys.after);
  sqlite3_bind_int64(last.Get(), 2, keys.before);
  sqlite3_bind_int64(top.Get(), 1, part.id);
  sqlite3_bind_int(top.Get(), 2, kSummaryLevels - 1);
  if (sqlite3_step(last.Get()) != SQLITE_ROW || sqlite3_step(top.Get()) != SQLITE_ROW)
    return db.Failure("cannot read a part's samples");
  part.samples = sqlite3_column_type(last.Get(), 0) == SQLITE_NULL
                     ? 0
                     : sqlite3_column_int64(last.Get(), 0) - keys.after;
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

Status BuildSummaries(Db& db, std::int64_t run_id, const IndexProgress& progress) {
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
  if (db.Lock().IsOwned(run_id))
    return Status::Busy("run " + std::to_string(run_id) +
                        " is being recorded; its writer summarises it");
  const std::vector<std::string> spills = SpillFiles(db.Path());
  if (std::find(spills.begin(), spills.end(), SpillPath(db.Path(), uid)) != spills.end())
    return Status::Busy("run " + std::to_string(run_id) +
                        " has samples in a spill file not merged yet");

  BreakTimes breaks;
  if (Status read = ReadBreakTimes(db, run_id, start_us, breaks); !read.ok()) return read;
  std::vector<PartToIndex> parts;
  {
    Statement q(db.Handle(), "SELECT id FROM parts WHERE run_id=? ORDER BY seq");
    if (!q.Ok()) return db.Failure("cannot read the journal's parts");
    sqlite3_bind_int64(q.Get(), 1, run_id);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW)
      parts.push_back({sqlite3_column_int64(q.Get(), 0)});
    if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's parts");
  }
  std::int64_t total = 0;
  std::vector<PartToIndex> todo;
  for (PartToIndex& part : parts) {
    std::int64_t covered = 0;
    if (Status read = ReadPart(db, part, covered); !read.ok()) return read;
    if (part.samples > covered) {
      todo.push_back(part);
      total += part.samples;
    }
  }
  std::int64_t done = 0;
  for (const PartToIndex& part : todo) {
    const SampleKeys keys = KeysOfPart(part.id);
    SummaryPyramid pyramid;
    std::vector<SummaryRow> rows;
    std::vector<SummarySample> slice;
    for (std::int64_t after = keys.after;;) {
      slice.clear();
      {
        Statement q(
            db.Handle(),
            "SELECT id, ms, value FROM samples WHERE id > ? AND id < ? ORDER BY id LIMIT ?");
        if (!q.Ok()) return db.Failure("cannot read the journal's samples");
        sqlite3_bind_int64(q.Get(), 1, after);
        sqlite3_bind_int64(q.Get(), 2, keys.before);
        sqlite3_bind_int64(q.Get(), 3, kIndexSlice);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
          slice.push_back({sqlite3_column_int64(q.Get(), 0) - keys.after,
                           sqlite3_column_int64(q.Get(), 1), ColumnOptional(q.Get(), 2)});
        }
        if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's samples");
      }
      if (slice.empty()) break;
      for (const SummarySample& sample : slice) pyramid.Add(sample, breaks, rows);
      after = keys.after + slice.back().number;
      if (Status stored = Store(db, part.id, rows); !stored.ok()) return stored;
      rows.clear();
      done += static_cast<std::int64_t>(slice.size());
      if (progress) progress(done, total);
    }
    pyramid.Close(rows);
    if (Status stored = Store(db, part.id, rows); !stored.ok()) return stored;
  }
  return Status::Ok();
}

}  // namespace ql::journal
