#include "journal/migration.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "journal/schema.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"

namespace ql::journal {
namespace {

using test_support::ReadBytes;

// Made by the landed program: run 1 finished (parts DCV Vdc 39.99, DCV Vdc
// 3.999, ACV mVac 399.9; saved), run 2 finished (OHM MOhm, FREQUENCY "k Hz",
// TEMPERATURE in degrees C, DCV Vdc 3999), run 3 left recording by a killed
// program (mA [DC] mAdc); 36 samples, 11 events.
const std::string kLayout1 = std::string(QL_JOURNAL_FIXTURES) + "/layout1.sqlite3";

// Layout 2, made by layout 2's own statements and rows like its writer's:
// one finished run of two parts (DCV in mVdc with an over-range sample,
// then Vdc after a range change); 8 samples, 3 events.
const std::string kLayout2 = std::string(QL_JOURNAL_FIXTURES) + "/layout2.sqlite3";

// A connection as the journal opens one, foreign keys on.
class Connection {
 public:
  explicit Connection(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
    sqlite3_busy_timeout(db_, 2000);
    EXPECT_EQ(Exec("PRAGMA foreign_keys=ON"), "");
  }
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* get() const { return db_; }

  // SQLite's message, or "" when `sql` ran.
  std::string Exec(const std::string& sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return "";
    std::string text = message ? message : "failed";
    sqlite3_free(message);
    return text;
  }

  // Each row of `sql` as its columns' texts joined by '|'; NULL as "NULL".
  std::vector<std::string> Rows(const std::string& sql) const {
    return test_support::Rows(db_, sql);
  }

  std::string One(const std::string& sql) const {
    const std::vector<std::string> rows = Rows(sql);
    return rows.empty() ? "no row" : rows.front();
  }

  // Everything the file holds: its layout, every object's statement and every
  // row of every table but those of `without`.
  std::vector<std::string> Dump(const std::set<std::string>& without = {}) const {
    std::vector<std::string> dump = {"user_version " + One("PRAGMA user_version")};
    for (const std::string& row : Rows("SELECT type, name, tbl_name, sql, tbl_name FROM"
                                       " sqlite_master ORDER BY name")) {
      // The table's name is the row's last column, apart for this check.
      const std::size_t last = row.rfind('|');
      if (without.count(row.substr(last + 1)) == 0) dump.push_back(row.substr(0, last));
    }
    for (const std::string& table :
         Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      if (without.count(table) != 0) continue;
      dump.push_back("table " + table);
      // Sorted here: a table without rowid has no order of insertion.
      std::vector<std::string> rows = Rows("SELECT * FROM \"" + table + "\"");
      std::sort(rows.begin(), rows.end());
      dump.insert(dump.end(), rows.begin(), rows.end());
    }
    return dump;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The tables as layout 1 has them: every column, in id order.
const char* const kLayout1Rows[] = {
    ("SELECT id, start_us, start_offset_s, end_us, program_version, face, device_path, port_name,"
     " sampling_ms, db_reference, state, pid, boot_id, heartbeat_us FROM runs ORDER BY id"),
    "SELECT id, run_id, seq, function, unit, range FROM parts ORDER BY id",
    "SELECT id, ms, utc_offset_s, value, line FROM samples ORDER BY id",
    "SELECT id, run_id, utc_us, utc_offset_s, kind, detail FROM events ORDER BY id",
};

constexpr const char kNewRun[] =
    "INSERT INTO runs(uid, start_us, start_offset_s, program_version, face, device_path,"
    " port_name, sampling_ms, db_reference, state, pid, boot_id, heartbeat_us)"
    " VALUES('new', 0, 0, '4.1.0', 'cli', '/dev/pts/1', 'COM2', 500, 600, 'recording', 1, 'b', 0)";

std::string NewPart(int runId, int seq) {
  return "INSERT INTO parts(run_id, seq, function, unit, range, base_unit, factor) VALUES(" +
         std::to_string(runId) + ", " + std::to_string(seq) + ", 'DCV', 'Vdc', '3.999', 'V', 1)";
}

class MigrationTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::copy_file(kLayout1, path_);
  }

  const std::string path_ = PathOf("journal.sqlite3");
};

TEST_F(MigrationTest, KeepsEveryRowWithItsIdAndTexts) {
  Connection db(path_);
  std::vector<std::vector<std::string>> before;
  for (const char* query : kLayout1Rows) before.push_back(db.Rows(query));
  ASSERT_EQ(before[0].size(), 3u);
  ASSERT_EQ(before[1].size(), 8u);
  ASSERT_EQ(before[2].size(), 36u);
  ASSERT_EQ(before[3].size(), 11u);

  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();

  EXPECT_EQ(db.One("PRAGMA user_version"), std::to_string(kSchemaVersion));
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(db.Rows(kLayout1Rows[i]), before[i]);
  EXPECT_EQ(db.One("PRAGMA foreign_keys"), "1");
}

TEST_F(MigrationTest, FillsUidsBaseUnitsAndEventNumbers) {
  Connection db(path_);
  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();

  EXPECT_EQ(db.Rows("SELECT id, uid FROM runs ORDER BY id"),
            (std::vector<std::string>{"1|layout1-1", "2|layout1-2", "3|layout1-3"}));

  // UTF-8 in the file: \302\260 is the degree sign.
  EXPECT_EQ(db.Rows("SELECT base_unit, factor FROM parts ORDER BY id"),
            (std::vector<std::string>{"V|1.0", "V|1.0", "V|0.001", "Ohm|1000000.0", "Hz|1000.0",
                                      "\302\260C|1.0", "V|1.0", "A|0.001"}));

  // Each event's number in its run, in the order of its id.
  EXPECT_EQ(db.Rows("SELECT run_id, seq FROM events ORDER BY id"),
            (std::vector<std::string>{"1|1", "1|2", "1|3", "1|4", "1|5", "2|1", "2|2", "2|3", "2|4",
                                      "2|5", "3|1"}));
}

TEST_F(MigrationTest, MakesTheTablesANewJournalHas) {
  Connection db(path_);
  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();

  Connection fresh(PathOf("new.sqlite3"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_EQ(fresh.Exec(kSchema), "");
  const std::string objects = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";
  EXPECT_EQ(db.Rows(objects), fresh.Rows(objects));

  // A run still takes its parts and events along, and a part its samples.
  ASSERT_EQ(db.Exec("DELETE FROM runs WHERE id = 2"), "");
  EXPECT_EQ(db.One("SELECT count(*) FROM parts"), "4");
  EXPECT_EQ(db.One("SELECT count(*) FROM events"), "6");
  EXPECT_EQ(db.One("SELECT count(*) FROM samples"), "22");
}

TEST_F(MigrationTest, NewIdsGoOnAboveTheOldOnes) {
  Connection db(path_);
  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();

  ASSERT_EQ(db.Exec("DELETE FROM runs WHERE id = 3"), "");
  ASSERT_EQ(db.Exec(kNewRun), "");
  EXPECT_EQ(sqlite3_last_insert_rowid(db.get()), 4);
  ASSERT_EQ(db.Exec(NewPart(4, 1)), "");
  EXPECT_EQ(sqlite3_last_insert_rowid(db.get()), 9);
}

TEST_F(MigrationTest, NoNewPartTakesTheSamplesOfAGoneOne) {
  Connection db(path_);
  // A sample whose key names the stretch with id 20, a row no longer there.
  ASSERT_EQ(db.Exec("INSERT INTO samples VALUES(20 * 4294967296 + 1, 0, 0, 1.0, 'line')"), "");
  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();

  ASSERT_EQ(db.Exec(NewPart(1, 4)), "");
  EXPECT_EQ(sqlite3_last_insert_rowid(db.get()), 21);
}

TEST_F(MigrationTest, MigratingAgainChangesNothing) {
  std::vector<std::string> once;
  {
    Connection db(path_);
    const Status migrated = MigrateJournal(db.get());
    ASSERT_TRUE(migrated.ok()) << migrated.reason();
    once = db.Dump();
  }
  Connection db(path_);
  const Status again = MigrateJournal(db.get());
  ASSERT_TRUE(again.ok()) << again.reason();
  EXPECT_EQ(db.Dump(), once);
}

TEST_F(MigrationTest, OtherLayoutsAreLeftAlone) {
  // 0: a new file, nothing to do; one past this program's: newer; -1: no layout.
  for (const int version : {0, kSchemaVersion + 1, -1}) {
    SCOPED_TRACE(version);
    const std::string path = PathOf("journal" + std::to_string(version) + ".sqlite3");
    std::filesystem::copy_file(kLayout1, path);
    {
      Connection db(path);
      ASSERT_EQ(db.Exec("PRAGMA user_version=" + std::to_string(version)), "");
    }
    const std::string bytes = ReadBytes(path);
    {
      Connection db(path);
      const Status status = MigrateJournal(db.get());
      if (version == 0) {
        EXPECT_TRUE(status.ok()) << status.reason();
      } else {
        EXPECT_EQ(status.code(), Status::Code::kInvalid);
        EXPECT_NE(status.reason().find("(" + std::to_string(version) + ")"), std::string::npos)
            << status.reason();
      }
      EXPECT_EQ(db.One("PRAGMA foreign_keys"), "1");
    }
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

TEST_F(MigrationTest, ReadOnlyConnectionFailsAndChangesNothing) {
  const std::string bytes = ReadBytes(path_);
  {
    Connection db(path_, SQLITE_OPEN_READONLY);
    const Status status = MigrateJournal(db.get());
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.reason().find("readonly"), std::string::npos) << status.reason();
  }
  EXPECT_EQ(ReadBytes(path_), bytes);
}

// Layout 2 as a program of that layout left it: the layout-1 fixture
// migrated, without the tables later layouts added.
class Layout2Test : public MigrationTest {
 protected:
  void SetUp() override {
    MigrationTest::SetUp();
    Connection db(path_);
    const Status migrated = MigrateJournal(db.get());
    ASSERT_TRUE(migrated.ok()) << migrated.reason();
    for (const std::string& table :
         db.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN"
                 " ('runs', 'parts', 'samples', 'events', 'sqlite_sequence')")) {
      ASSERT_EQ(db.Exec("DROP TABLE " + table), "");
    }
    ASSERT_EQ(db.Exec("DELETE FROM sqlite_sequence WHERE name NOT IN ('runs', 'parts')"), "");
    ASSERT_EQ(db.Exec("PRAGMA user_version=2"), "");
  }
};

TEST_F(Layout2Test, GainsTheMarksTableAndKeepsEveryRow) {
  Connection db(path_);
  const std::vector<std::string> before = db.Dump();
  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();
  EXPECT_EQ(db.One("PRAGMA user_version"), std::to_string(kSchemaVersion));

  Connection fresh(PathOf("new.sqlite3"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_EQ(fresh.Exec(kSchema), "");
  const std::string marks =
      "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = 'marks' ORDER BY name";
  EXPECT_EQ(db.Rows(marks), fresh.Rows(marks));
  EXPECT_EQ(db.Rows(marks).size(), 2u);  // the table and its index

  // Every row of layout 2 as it was: only the layout and the new objects
  // differ.
  std::vector<std::string> after = db.Dump({"marks", "summaries", "journal_info", "publish_cursors"});
  std::erase_if(after, [](const std::string& row) { return row.rfind("user_version", 0) == 0; });
  std::vector<std::string> kept = before;
  std::erase_if(kept, [](const std::string& row) { return row.rfind("user_version", 0) == 0; });
  EXPECT_EQ(after, kept);

  // A mark goes with its run.
  ASSERT_EQ(db.Exec("INSERT INTO marks(run_id, utc_us, utc_offset_s, text, created_us)"
                    " VALUES(2, 0, 0, 'x', 0)"),
            "");
  ASSERT_EQ(db.Exec("DELETE FROM runs WHERE id = 2"), "");
  EXPECT_EQ(db.One("SELECT count(*) FROM marks"), "0");
}

// Layout 2 to 3 only adds the summaries' table, empty, and 3 to 4 the
// journal's id and the publishers' cursors: every row stays as it was, and
// the file has the tables a new journal has.
TEST_F(MigrationTest, Layout2GainsAnEmptySummariesTableAndKeepsEveryRow) {
  const std::string path = PathOf("layout2.sqlite3");
  std::filesystem::copy_file(kLayout2, path);
  Connection db(path);
  const char* const tables[] = {"runs", "parts", "samples", "events", "sqlite_sequence"};
  std::vector<std::vector<std::string>> before;
  for (const char* table : tables) before.push_back(db.Rows(std::string("SELECT * FROM ") + table));
  ASSERT_EQ(before[2].size(), 8u);

  const Status migrated = MigrateJournal(db.get());
  ASSERT_TRUE(migrated.ok()) << migrated.reason();

  EXPECT_EQ(db.One("PRAGMA user_version"), std::to_string(kSchemaVersion));
  for (std::size_t i = 0; i < std::size(tables); ++i)
    EXPECT_EQ(db.Rows(std::string("SELECT * FROM ") + tables[i]), before[i]) << tables[i];
  EXPECT_EQ(db.One("SELECT count(*) FROM summaries"), "0");
  Connection fresh(PathOf("new.sqlite3"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_EQ(fresh.Exec(kSchema), "");
  const std::string objects = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name";
  EXPECT_EQ(db.Rows(objects), fresh.Rows(objects));
}

// A damage to layout 1 that makes the step fail part of the way through.
struct Damage {
  const char* name;
  const char* sql;
  const char* message;  // part of the failure's reason
};

std::ostream& operator<<(std::ostream& os, const Damage& d) { return os << d.name; }

class FailedMigrationTest : public MigrationTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(FailedMigrationTest, LeavesTheFileAtLayout1WithAllItsRows) {
  std::vector<std::string> before;
  {
    Connection db(path_);
    ASSERT_EQ(db.Exec(GetParam().sql), "");
    before = db.Dump();
    const Status status = MigrateJournal(db.get());
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.reason().find(GetParam().message), std::string::npos) << status.reason();
    EXPECT_EQ(db.One("PRAGMA foreign_keys"), "1");
  }
  Connection db(path_);
  EXPECT_EQ(db.Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, FailedMigrationTest,
    ::testing::Values(
        // After runs moved aside, parts cannot follow.
        Damage{"TableInTheWay", "CREATE TABLE layout1_parts(x)", "layout1_parts"},
        // Every row copied, then the unique index refuses them.
        Damage{"TwoPartsOfOneNumber", "UPDATE parts SET seq = 1 WHERE id = 2",
               "UNIQUE constraint failed: parts.run_id, parts.seq"},
        // All done but the check before the commit.
        Damage{"EventOfAMissingRun",
               "PRAGMA foreign_keys=OFF; INSERT INTO events(run_id, utc_us, utc_offset_s, kind,"
               " detail) VALUES(9, 0, 0, 'start', ''); PRAGMA foreign_keys=ON",
               "row 12 of events names a missing row of runs"}),
    [](const ::testing::TestParamInfo<Damage>& tested) { return tested.param.name; });

}  // namespace
}  // namespace ql::journal
