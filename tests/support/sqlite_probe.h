#pragma once
// A journal looked at and held the way another program would, around the
// code under test: rows and numbers read through a connection of the
// test's own, SQL run as the sqlite3 shell runs it, and a second connection
// holding the write lock. Each opens and closes its own connection, so none
// shares a cache or a transaction with the code under test.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ql::test_support {

// Each row `sql` gives on the open connection `db`, its columns' texts
// joined by '|', NULL as "NULL". A statement that cannot be prepared fails
// the test and gives no rows.
inline std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const unsigned char* text = sqlite3_column_text(s, i);
      row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(s);
  return rows;
}

// The same on the database at `path`, through a connection of its own
// opened with `flags`: read-only unless a statement needs to write (a
// checkpoint needs SQLITE_OPEN_READWRITE).
inline std::vector<std::string> Rows(const std::string& path, const std::string& sql,
                                     int flags = SQLITE_OPEN_READONLY) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    rows = Rows(db, sql);
  } else {
    ADD_FAILURE() << sql << ": " << (db ? sqlite3_errmsg(db) : "cannot open");
  }
  sqlite3_close(db);
  return rows;
}

// One number from the journal at `path`, the first column of the first row
// of `sql`, read through a read-only connection of its own; -1, failing the
// test, when there is no row.
inline std::int64_t Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  std::int64_t result = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_busy_timeout(db, 2000) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    result = sqlite3_column_int64(s, 0);
  } else {
    ADD_FAILURE() << sql << ": " << (db ? sqlite3_errmsg(db) : "cannot open");
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return result;
}

// Runs `sql` on the database at `path` as the sqlite3 shell would: through
// a read-write connection of its own, making the file when there is none,
// waiting out a writer's short commits. SQLite's message, or "" when it ran.
inline std::string Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string message;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    message = db ? sqlite3_errmsg(db) : "cannot open";
  } else {
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      message = error ? error : sqlite3_errmsg(db);
    }
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return message;
}

// A second connection holding the write lock of the journal at `path`, as
// the sqlite3 shell does after BEGIN IMMEDIATE, until Release() or its end.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
    // Waits out the writer's own short commits to take the lock.
    sqlite3_busy_timeout(db_, 5000);
    held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Held() const { return held_; }
  // SQLite's words for why the lock is not held.
  std::string Error() const { return db_ ? sqlite3_errmsg(db_) : "cannot open"; }
  // Lets go of the lock and closes the connection. Returns true iff the
  // lock was held and its (empty) transaction ended.
  bool Release() {
    const bool released =
        held_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    held_ = false;
    sqlite3_close(db_);
    db_ = nullptr;
    return released;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = false;
};

}  // namespace ql::test_support
