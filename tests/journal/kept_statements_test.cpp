// A connection keeps the statements it prepared for the reads it repeats:
// a kept statement must hold no snapshot (the next read sees what another
// connection committed since, and that connection can still checkpoint
// the whole WAL away), two of the same text in use at once are two
// statements, and closing the connection lets the file go.

#include <gtest/gtest.h>

#include <string>

#include "journal/journal_db.h"
#include "support/temp_dir.h"

namespace ql::journal {
namespace {

std::int64_t Count(const Db& db) {
  Statement q(db, "SELECT count(*) FROM kept_test");
  EXPECT_TRUE(q.Ok());
  if (!q.Ok() || sqlite3_step(q.Get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(q.Get(), 0);
}

TEST(KeptStatements, HoldNoSnapshotNestAndLetTheFileGo) {
  test_support::TempDir dir;
  const std::string path = dir.PathOf("journal.sqlite3");
  Db writer;
  ASSERT_TRUE(writer.Open(path).ok());
  ASSERT_TRUE(writer.Exec("CREATE TABLE kept_test(x)").ok());
  ASSERT_TRUE(writer.Exec("INSERT INTO kept_test VALUES(1)").ok());

  {
    Db reader;
    ASSERT_TRUE(reader.OpenReadOnly(path).ok());
    EXPECT_EQ(Count(reader), 1);
    ASSERT_TRUE(writer.Exec("INSERT INTO kept_test VALUES(2)").ok());
    EXPECT_EQ(Count(reader), 2) << "the kept statement read an old snapshot";
    // A reader in the middle of a read would keep the WAL from being
    // truncated; one whose statement was kept must not.
    int log = -1, done = -1;
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(writer.Handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done),
              SQLITE_OK);

    // The same text twice at once: each steps on its own.
    Statement outer(reader, "SELECT x FROM kept_test ORDER BY x");
    Statement inner(reader, "SELECT x FROM kept_test ORDER BY x");
    ASSERT_TRUE(outer.Ok() && inner.Ok());
    EXPECT_NE(outer.Get(), inner.Get());
    ASSERT_EQ(sqlite3_step(outer.Get()), SQLITE_ROW);
    ASSERT_EQ(sqlite3_step(inner.Get()), SQLITE_ROW);
    ASSERT_EQ(sqlite3_step(inner.Get()), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(outer.Get(), 0), 1);
    EXPECT_EQ(sqlite3_column_int64(inner.Get(), 0), 2);
  }
  // Both kept statements went with their connection: the writer alone has
  // the file, so it may move it aside.
  EXPECT_TRUE(writer.MoveAside().ok());
}

}  // namespace
}  // namespace ql::journal
