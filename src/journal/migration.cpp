#include "journal/migration.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/latin1.h"
#include "decode/base_unit.h"
#include "journal/journal_db.h"
#include "journal/journal_id.h"
#include "journal/schema.h"

namespace ql::journal {
namespace {

// SQLite's words for the connection's last failure.
Status Failure(sqlite3* db) {
  const std::string text = std::string("cannot migrate the journal: ") + sqlite3_errmsg(db);
  const int primary = sqlite3_extended_errcode(db) & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Status::Busy(text);
  return Status::IoError(text);
}

Status Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return Status::Ok();
  return Failure(db);
}

// The first column of the first row of `sql` (a PRAGMA) as an integer.
StatusOr<int> QueryInt(sqlite3* db, const char* sql) {
  Statement query(db, sql);
  if (!query.Ok() || sqlite3_step(query.Get()) != SQLITE_ROW) return Failure(db);
  return sqlite3_column_int(query.Get(), 0);
}

Status Refused(int version) {
  if (version > kSchemaVersion) {
    return Status::Invalid("the journal is of a newer layout (" + std::to_string(version) +
                           ") than this program's (" + std::to_string(kSchemaVersion) + ")");
  }
  return Status::Invalid("the journal's layout (" + std::to_string(version) + ") is unknown");
}

// A statement of kSchema that makes one table, index or trigger.
struct SchemaObject {
  bool table = false;
  std::string sql;
};

// The statements of kSchema that make `tables` with their indexes and
// triggers: tables first, each group in kSchema's order. Read back from a
// database made in memory, so that SQLite parts the statements (a trigger's
// body has semicolons of its own) and each is kSchema's own text.
StatusOr<std::vector<SchemaObject>> SchemaObjectsOf(
    std::initializer_list<std::string_view> tables) {
  sqlite3* opened = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE, nullptr);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> memory(opened, &sqlite3_close);
  if (rc != SQLITE_OK) {
    return Status::IoError(std::string("cannot migrate the journal: ") + sqlite3_errstr(rc));
  }
  if (Status made = Exec(memory.get(), kSchema); !made.ok()) return made;
  Statement query(memory.get(),
                  "SELECT type = 'table', tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL"
                  " ORDER BY type <> 'table', rowid");
  if (!query.Ok()) return Failure(memory.get());
  std::vector<SchemaObject> objects;
  int stepped = SQLITE_ROW;
  while ((stepped = sqlite3_step(query.Get())) == SQLITE_ROW) {
    if (std::find(tables.begin(), tables.end(), ColumnText(query.Get(), 1)) == tables.end())
      continue;
    objects.push_back({sqlite3_column_int(query.Get(), 0) != 0, ColumnText(query.Get(), 2)});
  }
  if (stepped != SQLITE_DONE) return Failure(memory.get());
  return objects;
}

Status ExecObjects(sqlite3* db, const std::vector<SchemaObject>& objects, bool tables) {
  for (const SchemaObject& object : objects) {
    if (object.table != tables) continue;
    if (Status made = Exec(db, object.sql.c_str()); !made.ok()) return made;
  }
  return Status::Ok();
}

// Each part's base unit and factor, from its unit as the list wrote it.
Status FillBaseUnits(sqlite3* db) {
  std::vector<std::string> units;
  {
    Statement query(db, "SELECT DISTINCT unit FROM parts");
    if (!query.Ok()) return Failure(db);
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(query.Get())) == SQLITE_ROW) {
      units.push_back(ColumnText(query.Get(), 0));
    }
    if (stepped != SQLITE_DONE) return Failure(db);
  }
  Statement fill(db, "UPDATE parts SET base_unit = ?1, factor = ?2 WHERE unit = ?3");
  if (!fill.Ok()) return Failure(db);
  for (const std::string& unit : units) {
    // The file's texts are UTF-8, the list's Latin-1.
    std::string listUnit;
    AppendUtf8AsLatin1(listUnit, unit);
    const BaseUnit base = BaseUnitOf(listUnit);
    const std::string baseText = Latin1ToUtf8(base.unit);
    sqlite3_bind_text(fill.Get(), 1, baseText.data(), static_cast<int>(baseText.size()),
                      SQLITE_STATIC);
    sqlite3_bind_double(fill.Get(), 2, base.factor);
    sqlite3_bind_text(fill.Get(), 3, unit.data(), static_cast<int>(unit.size()), SQLITE_STATIC);
    const int stepped = sqlite3_step(fill.Get());
    sqlite3_reset(fill.Get());
    if (stepped != SQLITE_DONE) return Failure(db);
  }
  return Status::Ok();
}

// The old tables move aside, so that the new ones are made under their own
// names by kSchema's statements to the byte (a renamed table's statement
// would carry its name quoted).
constexpr const char kMoveLayout1Aside[] = R"sql(
ALTER TABLE runs RENAME TO layout1_runs;
ALTER TABLE parts RENAME TO layout1_parts;
ALTER TABLE events RENAME TO layout1_events;
)sql";

// Every id is kept: samples name their parts by id, events and parts their
// runs. The base units are filled in afterwards.
constexpr const char kCopyLayout1Rows[] = R"sql(
INSERT INTO runs(id, uid, start_us, start_offset_s, end_us, program_version, face, device_path,
                 port_name, sampling_ms, db_reference, state, pid, boot_id, heartbeat_us)
  SELECT id, 'layout1-' || id, start_us, start_offset_s, end_us, program_version, face,
         device_path, port_name, sampling_ms, db_reference, state, pid, boot_id, heartbeat_us
    FROM layout1_runs;
INSERT INTO parts(id, run_id, seq, function, unit, range, base_unit, factor)
  SELECT id, run_id, seq, function, unit, range, unit, 1.0 FROM layout1_parts;
INSERT INTO events(id, run_id, seq, utc_us, utc_offset_s, kind, detail)
  SELECT id, run_id, row_number() OVER (PARTITION BY run_id ORDER BY id), utc_us, utc_offset_s,
         kind, detail
    FROM layout1_events;
)sql";

// Dropped with foreign keys off: no cascade, and no trigger takes samples.
constexpr const char kDropLayout1[] = R"sql(
DROP TABLE layout1_events;
DROP TABLE layout1_parts;
DROP TABLE layout1_runs;
)sql";

// New ids go on above the old ones. A part id that samples still name (their
// part's row gone) is not given again either: the new part would take them.
constexpr const char kSeedSequences[] = R"sql(
DELETE FROM sqlite_sequence WHERE name IN ('runs', 'parts');
INSERT INTO sqlite_sequence(name, seq) VALUES
  ('runs', (SELECT coalesce(max(id), 0) FROM runs)),
  ('parts', max((SELECT coalesce(max(id), 0) FROM parts),
                (SELECT coalesce(max(id), 0) >> 32 FROM samples)));
)sql";

// Layout 1 to 2: runs gain a uid, parts their base unit, events their number
// in their run, and run and part ids are never given twice (AUTOINCREMENT).
// Runs, parts and events are made again as kSchema makes them; samples, the
// same in both layouts, stay as they are; the tables of later layouts come
// with their own steps. Once a later layout changes kSchema's runs, parts or
// events, this step keeps layout 2's statements of its own.
Status ToLayout2(sqlite3* db) {
  StatusOr<std::vector<SchemaObject>> objects = SchemaObjectsOf({"runs", "parts", "events"});
  if (!objects.ok()) return objects.status();
  if (Status moved = Exec(db, kMoveLayout1Aside); !moved.ok()) return moved;
  if (Status made = ExecObjects(db, *objects, true); !made.ok()) return made;
  if (Status copied = Exec(db, kCopyLayout1Rows); !copied.ok()) return copied;
  if (Status filled = FillBaseUnits(db); !filled.ok()) return filled;
  if (Status dropped = Exec(db, kDropLayout1); !dropped.ok()) return dropped;
  if (Status made = ExecObjects(db, *objects, false); !made.ok()) return made;
  return Exec(db, kSeedSequences);
}

// Makes `tables` as kSchema makes them, with their indexes and triggers;
// nothing else changes.
Status AddTables(sqlite3* db, std::initializer_list<std::string_view> tables) {
  StatusOr<std::vector<SchemaObject>> objects = SchemaObjectsOf(tables);
  if (!objects.ok()) return objects.status();
  if (Status made = ExecObjects(db, *objects, true); !made.ok()) return made;
  return ExecObjects(db, *objects, false);
}

// Layout 2 to 3: the user's marks, and the summaries of time buckets, empty
// (readers scan the samples where they are missing, and a recording program
// builds them).
Status ToLayout3(sqlite3* db) { return AddTables(db, {"marks", "summaries"}); }

// Layout 3 to 4: the journal's id, made now, and the publishers' cursors,
// none yet (a broker first met gets the samples recorded from then on).
Status ToLayout4(sqlite3* db) {
  if (Status added = AddTables(db, {"journal_info", "publish_cursors"}); !added.ok()) return added;
  return StoreNewJournalId(db);
}

// The step from layout v to v + 1 is kSteps[v - 1].
using Step = Status (*)(sqlite3* db);
constexpr Step kSteps[] = {&ToLayout2, &ToLayout3, &ToLayout4};
static_assert(std::size(kSteps) == kSchemaVersion - 1, "one step to each layout after the first");

Status CheckForeignKeys(sqlite3* db) {
  Statement check(db, "PRAGMA foreign_key_check");
  if (!check.Ok()) return Failure(db);
  const int stepped = sqlite3_step(check.Get());
  if (stepped == SQLITE_DONE) return Status::Ok();
  if (stepped != SQLITE_ROW) return Failure(db);
  return Status::Invalid("cannot migrate the journal: row " + ColumnText(check.Get(), 1) + " of " +
                         ColumnText(check.Get(), 0) + " names a missing row of " +
                         ColumnText(check.Get(), 2));
}

// One step, from the layout the file has once this connection alone may
// write: another program may have migrated it meanwhile. Sets `done` once
// the file is at kSchemaVersion.
Status StepInTransaction(sqlite3* db, bool& done) {
  const StatusOr<int> version = QueryInt(db, "PRAGMA user_version");
  if (!version.ok()) return version.status();
  done = *version == kSchemaVersion;
  if (done) return Status::Ok();
  if (*version < 1 || *version > kSchemaVersion) return Refused(*version);
  if (Status stepped = kSteps[*version - 1](db); !stepped.ok()) return stepped;
  const std::string next = "PRAGMA user_version=" + std::to_string(*version + 1);
  if (Status set = Exec(db, next.c_str()); !set.ok()) return set;
  done = *version + 1 == kSchemaVersion;
  return CheckForeignKeys(db);
}

}  // namespace

Status MigrateJournal(sqlite3* db) {
  const StatusOr<int> version = QueryInt(db, "PRAGMA user_version");
  if (!version.ok()) return version.status();
  if (*version == 0 || *version == kSchemaVersion) return Status::Ok();
  if (*version < 0 || *version > kSchemaVersion) return Refused(*version);
  const StatusOr<int> foreignKeys = QueryInt(db, "PRAGMA foreign_keys");
  if (!foreignKeys.ok()) return foreignKeys.status();
  // Set outside the transaction (inside, SQLite ignores it): a table made
  // again must not cascade its old rows' deletion to the others.
  if (Status off = Exec(db, "PRAGMA foreign_keys=OFF"); !off.ok()) return off;
  Status status = Status::Ok();
  for (bool done = false; status.ok() && !done;) {
    status = Exec(db, "BEGIN IMMEDIATE");
    if (status.ok()) status = StepInTransaction(db, done);
    if (status.ok()) status = Exec(db, "COMMIT");
    // The step's failure is what is told.
    if (!status.ok() && sqlite3_get_autocommit(db) == 0) static_cast<void>(Exec(db, "ROLLBACK"));
  }
  if (*foreignKeys != 0) {
    Status on = Exec(db, "PRAGMA foreign_keys=ON");
    if (status.ok()) status = on;
  }
  return status;
}

}  // namespace ql::journal
