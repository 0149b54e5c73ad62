// The journal's id: made with a new journal and kept across every reopening,
// given once to a journal of layout 3 when a recording program migrates it,
// and different for every journal.

#include "journal/journal_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "journal/journal_db.h"
#include "journal/journal_reader.h"
#include "journal/schema.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"

namespace ql::journal {
namespace {

// Layout 3 as its program left it: the layout-2 fixture with layout 3's
// marks and summaries tables made by their own statements, a mark in its
// one finished run; 8 samples.
const std::string kLayout3 = std::string(QL_JOURNAL_FIXTURES) + "/layout3.sqlite3";

// A version 4 UUID: 8-4-4-4-12 lower-case hex, version 4, variant 10xx.
bool IsUuid4(const std::string& text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, uuid);
}

class JournalIdTest : public test_support::TempDirTest {
 protected:
  // Opened as a recording program opens it: made or migrated.
  static void OpenToRecord(const std::string& path) {
    Db db;
    const Status opened = db.Open(path);
    ASSERT_TRUE(opened.ok()) << opened.reason();
  }

  // The id as a reader sees it.
  static StatusOr<std::string> IdOf(const std::string& path) {
    JournalReader reader;
    if (Status opened = reader.Open(path); !opened.ok()) return opened;
    return reader.JournalId();
  }
};

TEST_F(JournalIdTest, ANewJournalKeepsItsIdAcrossReopening) {
  const std::string path = PathOf("journal.sqlite3");
  OpenToRecord(path);
  const StatusOr<std::string> first = IdOf(path);
  ASSERT_TRUE(first.ok()) << first.status().reason();
  EXPECT_TRUE(IsUuid4(*first)) << *first;

  OpenToRecord(path);
  const StatusOr<std::string> again = IdOf(path);
  ASSERT_TRUE(again.ok()) << again.status().reason();
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(test_support::Query(path, "SELECT count(*) FROM journal_info"), 1);
}

TEST_F(JournalIdTest, TwoJournalsHaveDifferentIds) {
  OpenToRecord(PathOf("a.sqlite3"));
  OpenToRecord(PathOf("b.sqlite3"));
  const StatusOr<std::string> a = IdOf(PathOf("a.sqlite3"));
  const StatusOr<std::string> b = IdOf(PathOf("b.sqlite3"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(*a, *b);
}

TEST_F(JournalIdTest, ALayout3JournalGetsItsIdWhenARecordingProgramMigratesIt) {
  const std::string path = PathOf("journal.sqlite3");
  std::filesystem::copy_file(kLayout3, path);
  // Read only, it stays as it is: no id yet.
  const StatusOr<std::string> before = IdOf(path);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.status().code(), Status::Code::kNotFound);
  EXPECT_NE(before.status().reason().find("no id yet"), std::string::npos);
  EXPECT_EQ(test_support::Query(path, "PRAGMA user_version"), 3);

  OpenToRecord(path);
  const StatusOr<std::string> migrated = IdOf(path);
  ASSERT_TRUE(migrated.ok()) << migrated.status().reason();
  EXPECT_TRUE(IsUuid4(*migrated)) << *migrated;
  EXPECT_EQ(test_support::Query(path, "PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(test_support::Query(path, "SELECT count(*) FROM samples"), 8);
  EXPECT_EQ(test_support::Query(path, "SELECT count(*) FROM marks"), 1);
  EXPECT_EQ(test_support::Query(path, "SELECT count(*) FROM publish_cursors"), 0);

  OpenToRecord(path);
  const StatusOr<std::string> kept = IdOf(path);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, *migrated);
}

TEST(NewJournalIdTest, IdsAreVersion4UuidsAndNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewJournalId();
    ASSERT_TRUE(IsUuid4(id)) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

}  // namespace
}  // namespace ql::journal
