#pragma once
// Stores a recording program's items (journal_item.h) in the journal, each
// under its own key and only where it is not stored yet: the writer's
// commits and a spill file merged by anyone, once or twice, end the same.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/journal_item.h"

namespace ql::journal {

class ItemStore {
 public:
  explicit ItemStore(Db& db) : db_(db) {}

  // Stores `items` in the caller's transaction. A sample or event of a run
  // or part that neither these items nor the journal hold is damage: the
  // failure names it.
  Status Apply(const std::vector<Item>& items);
  Status Apply(const Item& item);

  // The journal's id of the run last stored, 0 before any.
  std::int64_t RunId() const { return run_id_; }
  // Returns true iff the run last stored is still in the journal (a delete
  // from outside may have taken it).
  StatusOr<bool> RunPresent();
  // Drops the ids learnt and the statements made: after a rollback the ids
  // may not be there, after a new Open the connection is another. What the
  // items said of the run and its parts is kept.
  void Forget();

 private:
  Status StoreRun(const RunItem& run);
  Status StorePart(const PartItem& part);
  Status StoreSample(const SampleItem& sample);
  Status StoreEvent(const EventItem& event);
  Status StoreSummary(const SummaryItem& summary);
  // The run's id, storing the run's row first where it is not there.
  StatusOr<std::int64_t> RunRow();
  StatusOr<std::int64_t> PartRow(int seq);
  sqlite3_stmt* Prepared(std::unique_ptr<Statement>& slot, const char* sql);

  Db& db_;
  std::optional<RunItem> run_;
  std::int64_t run_id_ = 0;
  std::map<int, PartInfo> parts_;         // by seq, as the items said
  std::map<int, std::int64_t> part_ids_;  // by seq, as the journal holds them
  std::unique_ptr<Statement> insert_sample_;
  std::unique_ptr<Statement> insert_event_;
  std::unique_ptr<Statement> insert_summary_;
};

// Binds `row` of the part with id `part_id` to `insert` (kInsertSummary)
// and steps it.
Status InsertSummary(Db& db, sqlite3_stmt* insert, std::int64_t part_id, const SummaryRow& row);

// Stores a summary row where its key is not there yet.
inline constexpr const char kInsertSummary[] =
    "INSERT OR IGNORE INTO summaries(part_id, level, slot, first_n, last_n, first_ms, last_ms,"
    " first_value, last_value, count, over, min, max, mean, m2, area)"
    " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

}  // namespace ql::journal
