/*
 * Turns a recording program's items into journal rows. Each item goes to a store method that first
 * resolves the row id of its run or part, inserting that row on first need and caching the id.
 * Samples, events and summaries are then inserted with INSERT OR IGNORE, so a repeated item leaves
 * the journal as it was. Cached ids and prepared statements belong to one connection and are
 * dropped by Forget. What the items said of the run and its parts is kept, so those rows can be
 * made again after a rollback.
 */
#include "journal/item_store.h"

#include <optional>
#include <string_view>
#include <type_traits>

#include "base/latin1.h"
#include "journal/run_state.h"
#include "journal/schema.h"
#include "journal/stored_line.h"

namespace ql::journal {

namespace {

// The core's Latin-1 text as the journal keeps it, UTF-8.
void BindLatin1(sqlite3_stmt* stmt, int index, std::string_view latin1) {
  BindText(stmt, index, Latin1ToUtf8(latin1));
}

// The run's state after an event of `kind`; empty when it does not change it.
std::string_view StateAfter(RunEventKind kind) {
  switch (kind) {
    case RunEventKind::kPause: return run_state::kPaused;
    case RunEventKind::kResume: return run_state::kRecording;
    case RunEventKind::kStop: return run_state::kFinished;
    default: return {};
  }
}

// An absent value becomes SQL NULL, so a reader can tell it from any number, zero included.
void BindOptional(sqlite3_stmt* stmt, int index, const std::optional<double>& value) {
  if (value) sqlite3_bind_double(stmt, index, *value);
  else sqlite3_bind_null(stmt, index);
}

}  // namespace

// Binds in the column order of kInsertSummary; part_id comes from the caller, since the row itself
// knows only its level and slot.
Status InsertSummary(Db& db, sqlite3_stmt* s, std::int64_t part_id, const SummaryRow& row) {
  const Summary& f = row.figures;
  sqlite3_bind_int64(s, 1, part_id);
  sqlite3_bind_int(s, 2, row.level);
  sqlite3_bind_int64(s, 3, row.slot);
  sqlite3_bind_int64(s, 4, f.first.number);
  sqlite3_bind_int64(s, 5, f.last.number);
  sqlite3_bind_int64(s, 6, f.first.ms);
  sqlite3_bind_int64(s, 7, f.last.ms);
  BindOptional(s, 8, f.first.value);
  BindOptional(s, 9, f.last.value);
  sqlite3_bind_int64(s, 10, f.count);
  sqlite3_bind_int64(s, 11, f.over);
  // A row whose samples all lack a value stores NULL for min, max, mean and m2 rather than figures
  // that mean nothing.
  const bool values = f.count > 0;
  BindOptional(s, 12, values ? std::optional(f.min) : std::nullopt);
  BindOptional(s, 13, values ? std::optional(f.max) : std::nullopt);
  BindOptional(s, 14, values ? std::optional(f.mean) : std::nullopt);
  BindOptional(s, 15, values ? std::optional(f.m2) : std::nullopt);
  sqlite3_bind_double(s, 16, f.area);
  const int rc = sqlite3_step(s);
  // Reset whatever the outcome, so the cached statement can be bound again for the next row.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db.Failure("cannot store a summary");
  return Status::Ok();
}

// Prepares again only when nothing was prepared yet or the last preparation failed; a null result
// reaches every caller as a failure.
sqlite3_stmt* ItemStore::Prepared(std::unique_ptr<Statement>& slot, const char* sql) {
  if (!slot || !slot->Ok()) slot = std::make_unique<Statement>(db_.Handle(), sql);
  return slot->Get();
}

void ItemStore::Forget() {
  // With run_id_ cleared, the next RunRow looks the run up by uid again and inserts it anew if a
  // rollback took its row.
  run_id_ = 0;
  part_ids_.clear();
  // Prepared on a connection that may be closed since.
  insert_sample_.reset();
  insert_event_.reset();
  insert_summary_.reset();
}

// Stops at the first failure; the items before it stay in the caller's transaction, and the caller
// commits or rolls back.
Status ItemStore::Apply(const std::vector<Item>& items) {
  for (const Item& item : items) {
    if (Status stored = Apply(item); !stored.ok()) return stored;
  }
  return Status::Ok();
}

Status ItemStore::Apply(const Item& item) {
  return std::visit(
      [this](const auto& it) -> Status {
        using T = std::decay_t<decltype(it)>;
        // Any alternative not matched above goes to StoreSummary.
        if constexpr (std::is_same_v<T, RunItem>) return StoreRun(it);
        else if constexpr (std::is_same_v<T, PartItem>) return StorePart(it);
        else if constexpr (std::is_same_v<T, SampleItem>) return StoreSample(it);
        else if constexpr (std::is_same_v<T, EventItem>) return StoreEvent(it);
        else return StoreSummary(it);
      },
      item);
}

Status ItemStore::StoreRun(const RunItem& run) {
  // A new uid starts another run: the old run's parts and every cached id go. The same uid again
  // keeps them, so a repeated run item costs nothing.
  if (!run_ || run_->uid != run.uid) {
    parts_.clear();
    Forget();
  }
  // Replaced even for the same uid, but RunRow then returns the cached id and does not rewrite the
  // run's row.
  run_ = run;
  const StatusOr<std::int64_t> id = RunRow();
  return id.ok() ? Status::Ok() : id.status();
}

StatusOr<std::int64_t> ItemStore::RunRow() {
  // A cached id is trusted without a query; RunPresent is the check that the row is still there.
  if (run_id_ > 0) return run_id_;
  if (!run_) return Status::Invalid("an item of no run");
  // Looked up by uid first, so a run already stored by the writer or an earlier merge keeps its
  // single row.
  Statement find(db_.Handle(), "SELECT id FROM runs WHERE uid=?");
  if (!find.Ok()) return db_.Failure("cannot read the journal's runs");
  BindText(find.Get(), 1, run_->uid);
  int rc = sqlite3_step(find.Get());
  if (rc == SQLITE_ROW) return run_id_ = sqlite3_column_int64(find.Get(), 0);
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's runs");

  // A new run starts in the recording state with a heartbeat of now; end_us is left for a stop
  // event to set.
  Statement insert(db_.Handle(),
                   "INSERT INTO runs(uid, start_us, start_offset_s, program_version, face,"
                   " device_path, port_name, sampling_ms, db_reference, state, pid, boot_id,"
                   " heartbeat_us) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
  sqlite3_stmt* s = insert.Get();
  if (!s) return db_.Failure("cannot store the run");
  const RunInfo& info = run_->info;
  BindText(s, 1, run_->uid);
  sqlite3_bind_int64(s, 2, run_->start.utc_us);
  sqlite3_bind_int(s, 3, run_->start.utc_offset_s);
  BindText(s, 4, info.program_version);
  BindText(s, 5, info.face);
  BindText(s, 6, info.device_path);
  BindText(s, 7, info.port_name);
  sqlite3_bind_int64(s, 8, info.sampling_ms);
  sqlite3_bind_double(s, 9, info.db_reference);
  BindText(s, 10, run_state::kRecording);
  sqlite3_bind_int64(s, 11, run_->pid);
  BindText(s, 12, run_->boot_id);
  sqlite3_bind_int64(s, 13, SystemWallClock().Now().utc_us);
  if (sqlite3_step(s) != SQLITE_DONE) return db_.Failure("cannot store the run");
  return run_id_ = sqlite3_last_insert_rowid(db_.Handle());
}

StatusOr<bool> ItemStore::RunPresent() {
  // Before any run is stored, or after Forget, there is nothing to look for, so the answer is
  // false without a query.
  if (run_id_ <= 0) return false;
  Statement find(db_.Handle(), "SELECT 1 FROM runs WHERE id=?");
  if (!find.Ok()) return db_.Failure("cannot read the journal's runs");
  sqlite3_bind_int64(find.Get(), 1, run_id_);
  const int rc = sqlite3_step(find.Get());
  // Any result other than a row or done is a read failure; done means the row is gone.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return db_.Failure("cannot read the journal's runs");
  return rc == SQLITE_ROW;
}

Status ItemStore::StorePart(const PartItem& part) {
  // A repeated part item overwrites what was said and drops the cached id; the lookup then finds
  // the existing row and does not rewrite it.
  parts_[part.seq] = part.part;
  part_ids_.erase(part.seq);
  const StatusOr<std::int64_t> id = PartRow(part.seq);
  return id.ok() ? Status::Ok() : id.status();
}

StatusOr<std::int64_t> ItemStore::PartRow(int seq) {
  if (const auto known = part_ids_.find(seq); known != part_ids_.end()) return known->second;
  const StatusOr<std::int64_t> run_id = RunRow();
  if (!run_id.ok()) return run_id.status();
  // Looked up by run and seq, so a part merged again from a spill file finds its row.
  Statement find(db_.Handle(), "SELECT id FROM parts WHERE run_id=? AND seq=?");
  if (!find.Ok()) return db_.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(find.Get(), 1, *run_id);
  sqlite3_bind_int(find.Get(), 2, seq);
  const int rc = sqlite3_step(find.Get());
  if (rc == SQLITE_ROW) return part_ids_[seq] = sqlite3_column_int64(find.Get(), 0);
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's parts");

  // A part row is made only from what a PartItem said; a sample or summary of a seq never
  // announced fails here.
  const auto said = parts_.find(seq);
  if (said == parts_.end())
    return Status::Invalid("part " + std::to_string(seq) + " of run " + run_->uid + " is missing");
  Statement insert(db_.Handle(),
                   "INSERT INTO parts(run_id, seq, function, unit, range, base_unit, factor)"
                   " VALUES(?,?,?,?,?,?,?)");
  sqlite3_stmt* s = insert.Get();
  if (!s) return db_.Failure("cannot store a part");
  const PartInfo& part = said->second;
  sqlite3_bind_int64(s, 1, *run_id);
  sqlite3_bind_int(s, 2, seq);
  BindLatin1(s, 3, part.function);
  BindLatin1(s, 4, part.unit);
  BindLatin1(s, 5, part.range);
  BindLatin1(s, 6, part.base_unit);
  sqlite3_bind_double(s, 7, part.factor);
  if (sqlite3_step(s) != SQLITE_DONE) return db_.Failure("cannot store a part");
  const std::int64_t id = sqlite3_last_insert_rowid(db_.Handle());
  // Beyond a billion parts the key of a sample no longer holds its part.
  if (KeysOfPart(id).after == 0) return Status::TooLarge("the journal holds too many parts");
  return part_ids_[seq] = id;
}

Status ItemStore::StoreSample(const SampleItem& sample) {
  const StatusOr<std::int64_t> part_id = PartRow(sample.part_seq);
  if (!part_id.ok()) return part_id.status();
  // Samples keep their time as ms since the run's start; a time MsSinceStart cannot express
  // refuses the sample.
  const std::optional<std::int64_t> ms = MsSinceStart(sample.time.utc_us, run_->start.utc_us);
  if (!ms || sample.number < 1 || sample.number >= (std::int64_t{1} << 32))
    return Status::Invalid("a sample of run " + run_->uid + " has no place in the journal");
  sqlite3_stmt* s = Prepared(insert_sample_,
                             "INSERT OR IGNORE INTO samples(id, ms, utc_offset_s, value, line)"
                             " VALUES(?,?,?,?,?)");
  if (!s) return db_.Failure("cannot store a sample");
  // The key is the part's base plus the number: sample 7 of a part with base B is stored under B +
  // 7, and the same sample merged again meets that key and is ignored.
  sqlite3_bind_int64(s, 1, KeysOfPart(*part_id).after + sample.number);
  sqlite3_bind_int64(s, 2, *ms);
  sqlite3_bind_int(s, 3, sample.time.utc_offset_s);
  // An over-range sample has no value and is stored as NULL.
  if (sample.value) sqlite3_bind_double(s, 4, *sample.value);
  else sqlite3_bind_null(s, 4);
  BindText(s, 5, sample.line);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db_.Failure("cannot store a sample");
  return Status::Ok();
}

Status ItemStore::StoreSummary(const SummaryItem& summary) {
  const StatusOr<std::int64_t> part_id = PartRow(summary.part_seq);
  if (!part_id.ok()) return part_id.status();
  // kInsertSummary ignores a row whose key is already stored, so summaries merged twice end the
  // same.
  sqlite3_stmt* s = Prepared(insert_summary_, kInsertSummary);
  if (!s) return db_.Failure("cannot store a summary");
  return InsertSummary(db_, s, *part_id, summary.row);
}

Status ItemStore::StoreEvent(const EventItem& event) {
  // Resolving the run can insert its row, so an event may be the first item stored for its run.
  const StatusOr<std::int64_t> run_id = RunRow();
  if (!run_id.ok()) return run_id.status();
  sqlite3_stmt* s = Prepared(insert_event_,
                             "INSERT OR IGNORE INTO events(run_id, seq, utc_us, utc_offset_s, kind,"
                             " detail) VALUES(?,?,?,?,?,?)");
  if (!s) return db_.Failure("cannot store an event");
  sqlite3_bind_int64(s, 1, *run_id);
  sqlite3_bind_int64(s, 2, event.seq);
  sqlite3_bind_int64(s, 3, event.event.time.utc_us);
  sqlite3_bind_int(s, 4, event.event.time.utc_offset_s);
  // SQLITE_STATIC makes SQLite use the name without copying it, so it must stay valid until the
  // statement is reset or rebound.
  sqlite3_bind_text(s, 5, RunEventName(event.event.kind), -1, SQLITE_STATIC);
  BindText(s, 6, event.event.detail);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db_.Failure("cannot store an event");
  // Only pause, resume and stop change the run; any other kind is done here. The update runs even
  // when the event was ignored as a repeat, writing the same values again.
  const std::string_view state = StateAfter(event.event.kind);
  if (state.empty()) return Status::Ok();
  Statement update(db_.Handle(),
                   "UPDATE runs SET state=?, end_us=CASE WHEN ? THEN ? ELSE end_us END WHERE id=?");
  if (!update.Ok()) return db_.Failure("cannot store the run's state");
  const bool stop = event.event.kind == RunEventKind::kStop;
  BindText(update.Get(), 1, state);
  sqlite3_bind_int(update.Get(), 2, stop ? 1 : 0);
  sqlite3_bind_int64(update.Get(), 3, event.event.time.utc_us);
  sqlite3_bind_int64(update.Get(), 4, *run_id);
  if (sqlite3_step(update.Get()) != SQLITE_DONE) return db_.Failure("cannot store the run's state");
  return Status::Ok();
}

}  // namespace ql::journal
