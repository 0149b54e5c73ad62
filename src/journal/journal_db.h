#pragma once
// One open connection to the journal database: the tables, the settings that
// make every commit cheap and safe, an older layout migrated, and a damaged
// file moved aside without ever replacing another.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/status.h"
#include "journal/journal_lock.h"

namespace ql::journal {

// The journal's own file: QUINTALINE_JOURNAL, else
// $XDG_DATA_HOME/Quintaline/journal.sqlite3, else
// ~/.local/share/Quintaline/journal.sqlite3; a failure when HOME or
// XDG_DATA_HOME cannot give the last two (UserFolderPath).
StatusOr<std::string> DefaultJournalPath();

// A journal must be a plain file, or not be there yet: a FIFO, a device or a
// folder is refused (opening a FIFO would wait for a writer for ever).
Status CheckJournalPath(const std::string& path);

// A file as the file system knows it, whatever its name.
struct FileId {
  unsigned long device = 0;
  unsigned long inode = 0;
  bool operator==(const FileId&) const = default;
};

// Which file `path` names now; {0, 0} when none.
FileId FileIdOf(const std::string& path);

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // For a program that records: opens (creating the folder, the file and the
  // tables as needed) and migrates an older layout. A file that is not a
  // database or is damaged is moved aside (MoveAside) and a new journal
  // started; one of a newer layout is left as it is and refused. Commits
  // wait for another program's commit, never for a longer transaction: they
  // answer busy.
  Status Open(const std::string& path);
  // Opens an existing journal for reading only; never changes the file. In
  // a folder or on a mount it cannot write, the file is read as it stands
  // on disk (Snapshot()), without what its -wal file may still hold.
  Status OpenReadOnly(const std::string& path);
  void Close();

  sqlite3* Handle() const { return db_; }
  const std::string& Path() const { return path_; }
  JournalLock& Lock() { return lock_; }
  // The file opened, whatever is at its path since.
  FileId Identity() const { return identity_; }
  // The layout of the open file (it may be older when read only).
  int Layout() const { return layout_; }
  // Returns true iff the file was opened as it stands on disk.
  bool Snapshot() const { return snapshot_; }
  // The path a damaged journal was moved to by the last Open() or
  // MoveAside(), if any.
  const std::string& MovedAside() const { return moved_aside_; }

  // The damaged journal goes to "<path>.corrupt-<UTC time>[-N]", with its
  // -wal and -shm files, never replacing a file, and only while no other
  // connection has it open (the lock's byte 0 held exclusively); then a new
  // journal is opened. Busy when others still have it open.
  Status MoveAside();

  // Runs SQL without results.
  Status Exec(const char* sql);
  // `what` and SQLite's words for the connection's last failure.
  Status Failure(const std::string& what) const;
  // Returns true iff a failure since the last call said the file is
  // damaged (any statement may be the first to find it).
  bool TakeDamageSeen() { return std::exchange(damage_seen_, false); }

  // A statement of `sql` prepared before and kept, else a new one; null
  // when it cannot be prepared. Preparing costs more than running most of
  // the short reads a window repeats every second.
  sqlite3_stmt* TakeStatement(const char* sql) const;
  // Keeps `stmt` (reset, bindings cleared) for the next TakeStatement; one
  // of another or a closed connection is finalized.
  void KeepStatement(sqlite3_stmt* stmt) const;

 private:
  Status OpenAndPrepare();
  Status CheckLayout();
  Status UseWal();
  Status MakeTables();
  Status RenameDamaged();
  // PRAGMA user_version, or -1 when it cannot be read.
  int UserVersion();

  sqlite3* db_ = nullptr;
  std::string path_;
  JournalLock lock_;
  std::string moved_aside_;
  int layout_ = 0;
  bool snapshot_ = false;
  mutable bool damage_seen_ = false;
  FileId identity_;
  mutable std::unordered_multimap<std::string, sqlite3_stmt*> kept_;  // by their SQL
};

// Returns true iff `code` (an extended result code) says the file is damaged.
bool IsCorruption(int code);

// Binds `text` to parameter `index` of `stmt`, copied.
inline void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Column `column` of the row `stmt` stands on, as stored (UTF-8); empty for
// NULL.
inline std::string ColumnText(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// The same as the core keeps texts: Latin-1.
std::string Latin1ColumnText(sqlite3_stmt* stmt, int column);

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  // From the connection's kept statements, and back to them at the end.
  Statement(const Db& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* Get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  const Db* keeper_ = nullptr;
};

}  // namespace ql::journal
