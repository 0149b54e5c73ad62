/*
 * Finds the newest run that no live program records and reads that run's alarm raises and
 * acknowledgements. Runs are walked from the highest id down, and any run whose owner lock is held
 * is skipped. If every run is owned, or there are none, run_id stays 0 and the event list is
 * empty. Events come back in their stored seq order.
 */
#include "journal/last_alarms.h"

#include "run/journal_sink.h"

namespace ql::journal {

StatusOr<RunAlarmEvents> LastRunAlarmEvents(Db& db) {
  RunAlarmEvents last;
  {
    Statement runs(db, "SELECT id FROM runs ORDER BY id DESC");
    if (!runs.Ok()) return db.Failure("cannot read the journal's runs");
    int rc;
    while ((rc = sqlite3_step(runs.Get())) == SQLITE_ROW) {
      const std::int64_t id = sqlite3_column_int64(runs.Get(), 0);
      // A run owned by a live program is still being recorded, so its alarms are not "left" by an
      // ended run.
      if (db.Lock().IsOwned(id)) continue;
      last.run_id = id;
      break;
    }
    // A found run ends the loop with rc at SQLITE_ROW, so only a step error reaches the failure.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return db.Failure("cannot read the journal's runs");
  }
  if (last.run_id == 0) return last;
  Statement q(db,
              "SELECT utc_us, utc_offset_s, kind, detail FROM events"
              " WHERE run_id=? AND kind IN (?, ?) ORDER BY seq");
  if (!q.Ok()) return db.Failure("cannot read the journal's events");
  sqlite3_bind_int64(q.Get(), 1, last.run_id);
  // Kinds are bound as RunEventName's text, which is how the events table stores them.
  BindText(q.Get(), 2, RunEventName(RunEventKind::kAlarmRaised));
  BindText(q.Get(), 3, RunEventName(RunEventKind::kAlarmAcknowledged));
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    sqlite3_stmt* s = q.Get();
    // Columns fill StoredEvent in its field order: utc_us, offset_s, kind, detail.
    last.events.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int(s, 1), ColumnText(s, 2),
                           ColumnText(s, 3)});
  }
  if (rc != SQLITE_DONE) return db.Failure("cannot read the journal's events");
  return last;
}

}  // namespace ql::journal
