#include "journal/journal_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#include "base/error_text.h"
#include "base/latin1.h"
#include "base/user_folders.h"
#include "journal/migration.h"
#include "journal/move_aside.h"
#include "journal/journal_id.h"
#include "journal/schema.h"

namespace ql::journal {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// How long opening waits for another program's transaction or for a
// program moving a damaged journal aside.
constexpr std::chrono::milliseconds kOpenWait{2000};
constexpr int kOpenBusyTimeoutMs = 2000;
// How long a commit waits for another program's: a commit takes
// milliseconds; a lock held longer is someone's long transaction.
constexpr int kCommitBusyTimeoutMs = 20;
// How long to pause before asking again where SQLite does not wait itself.
constexpr std::chrono::milliseconds kRetryPause{5};

// Before SQLite's first use: no memory statistics, whose global lock every
// allocation would otherwise take (a million rows read back take millions).
void ConfigureSqliteOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  static_cast<void>(configured);
}

// The name SQLite is given: never read as a URI, whatever the build's
// default ("file:x?mode=memory" is a file of that name here).
std::string PlainName(const std::string& path) {
  return path.rfind("file:", 0) == 0 ? "./" + path : path;
}

// A URI that reads the file as it stands, ignoring its -wal and -shm.
std::string ImmutableUri(const std::string& path) {
  std::error_code ec;
  const std::string absolute = fs::absolute(path, ec).string();
  std::string uri = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : ec ? path : absolute) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 15];
    }
  }
  return uri + "?immutable=1";
}

// Takes the lock's byte 0 shared, waiting while another program moves a
// damaged journal aside.
bool TakeShared(JournalLock& lock) {
  const Clock::time_point deadline = Clock::now() + kOpenWait;
  while (!lock.TryShared()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kRetryPause);
  }
  return true;
}

}  // namespace

FileId FileIdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

bool IsCorruption(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

StatusOr<std::string> DefaultJournalPath() {
  if (const char* named = std::getenv("QUINTALINE_JOURNAL"); named && *named) return std::string(named);
  StatusOr<std::string> data = UserFolderPath(UserFolder::kData);
  if (!data.ok()) {
    return Status::Invalid("no place for the journal: " + data.status().reason() +
                           "; set QUINTALINE_JOURNAL to its path");
  }
  return *data + "/Quintaline/journal.sqlite3";
}

Status CheckJournalPath(const std::string& path) {
  if (path.empty()) return Status::Invalid("the journal's path is empty");
  struct stat st {};
  // What is not there yet, or cannot be looked at, is for opening it to tell.
  if (::stat(path.c_str(), &st) != 0) return Status::Ok();
  if (S_ISDIR(st.st_mode)) return Status::Invalid(path + " is a folder, not a journal");
  if (!S_ISREG(st.st_mode)) return Status::Invalid(path + " is not a plain file");
  return Status::Ok();
}

Db::~Db() { Close(); }

void Db::Close() {
  for (const auto& [sql, stmt] : kept_) sqlite3_finalize(stmt);
  kept_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3_stmt* Db::TakeStatement(const char* sql) const {
  if (!db_) return nullptr;
  if (const auto kept = kept_.find(sql); kept != kept_.end()) {
    sqlite3_stmt* stmt = kept->second;
    kept_.erase(kept);
    return stmt;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  return stmt;
}

void Db::KeepStatement(sqlite3_stmt* stmt) const {
  if (!stmt) return;
  if (!db_ || sqlite3_db_handle(stmt) != db_) {
    sqlite3_finalize(stmt);
    return;
  }
  // A reset ends the read it was part of: a kept statement holds no snapshot.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  kept_.emplace(sqlite3_sql(stmt), stmt);
}

Status Db::Failure(const std::string& what) const {
  const std::string text = db_ ? what + ": " + sqlite3_errmsg(db_) : what;
  const int primary = db_ ? sqlite3_extended_errcode(db_) & 0xff : SQLITE_ERROR;
  damage_seen_ = damage_seen_ || IsCorruption(primary);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return Status::Busy(text);
  return Status::IoError(text);
}

Status Db::Exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return Status::Ok();
  std::string text = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  damage_seen_ = damage_seen_ || IsCorruption(rc);
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) return Status::Busy(text);
  return Status::IoError(text);
}

int Db::UserVersion() {
  Statement q(db_, "PRAGMA user_version");
  if (!q.Ok() || sqlite3_step(q.Get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int(q.Get(), 0);
}

Status Db::CheckLayout() {
  // Both reads in one snapshot: another program making the tables of a new
  // file commits them and their version together.
  if (Status begun = Exec("BEGIN"); !begun.ok())
    return Status::IoError("cannot read the journal's layout: " + begun.reason());
  layout_ = UserVersion();
  Statement tables(db_, "SELECT count(*) FROM sqlite_master");
  const bool read = layout_ >= 0 && tables.Ok() && sqlite3_step(tables.Get()) == SQLITE_ROW;
  const bool empty = read && sqlite3_column_int(tables.Get(), 0) == 0;
  if (!read) {
    // The read stays open so that the caller still sees SQLite's code (a
    // damaged file); closing the connection ends it.
    return Failure("cannot read the journal's layout");
  }
  sqlite3_reset(tables.Get());
  static_cast<void>(Exec("COMMIT"));  // a read: nothing to lose
  if (layout_ == 0 && !empty) return Status::Invalid(path_ + " holds tables of another program");
  if (layout_ > kSchemaVersion)
    return Status::Invalid(path_ + " is of a newer layout (" + std::to_string(layout_) +
                           ") than this program's (" + std::to_string(kSchemaVersion) + ")");
  return Status::Ok();
}

Status Db::MakeTables() {
  // A new file: the first of several programs opening it at once makes the
  // tables, the others find them made.
  if (Status begun = Exec("BEGIN IMMEDIATE"); !begun.ok()) return begun;
  Status made = Status::Ok();
  if (UserVersion() == 0) {
    made = Exec(kSchema);
    if (made.ok()) made = StoreNewJournalId(db_);
    if (made.ok())
      made = Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  }
  if (made.ok()) made = Exec("COMMIT");
  if (made.ok()) return made;
  static_cast<void>(Exec("ROLLBACK"));  // the failure is what is told
  return Status::IoError("cannot make the journal's tables: " + made.reason());
}

Status Db::UseWal() {
  // Turning a new file to WAL needs it alone for a moment. While another
  // program makes the same new file, SQLite may answer "busy" here at once
  // instead of waiting, so the wait is ours.
  const Clock::time_point deadline = Clock::now() + kOpenWait;
  for (;;) {
    Status wal = Exec("PRAGMA journal_mode=WAL");
    if (wal.ok() || wal.code() != Status::Code::kBusy || Clock::now() >= deadline) return wal;
    std::this_thread::sleep_for(kRetryPause);
  }
}

Status Db::OpenAndPrepare() {
  Close();
  ConfigureSqliteOnce();
  const int rc = sqlite3_open_v2(PlainName(path_).c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                     SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
  if (rc != SQLITE_OK) return Failure("cannot open " + path_);
  identity_ = FileIdOf(path_);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
  Status status = CheckLayout();
  if (status.ok()) status = UseWal();
  // NORMAL in WAL mode: a commit never waits for the disk; the writer's
  // timed checkpoint syncs the WAL. Without automatic checkpoints no commit
  // ever runs one (and its sync).
  if (status.ok()) {
    status = Exec(
        "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA wal_autocheckpoint=0");
  }
  if (status.ok()) status = layout_ == 0 ? MakeTables() : MigrateJournal(db_);
  if (status.ok()) layout_ = kSchemaVersion;
  // What the attempts to open saw is dealt with: damage is what comes after.
  if (status.ok()) damage_seen_ = false;
  // From here on a commit waits only as long as another writer's commit
  // takes; past that it answers busy, and the writer spills and tries again.
  if (status.ok()) sqlite3_busy_timeout(db_, kCommitBusyTimeoutMs);
  return status;
}

Status Db::Open(const std::string& path) {
  Close();
  path_ = path;
  moved_aside_.clear();
  snapshot_ = false;
  if (Status usable = CheckJournalPath(path); !usable.ok()) return usable;
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  lock_ = JournalLock();
  if (Status locked = lock_.Open(path, true); !locked.ok()) return locked;
  if (!TakeShared(lock_)) return Status::Busy("another program is moving " + path + " aside");
  Status opened = OpenAndPrepare();
  if (opened.ok()) return opened;
  const bool damaged = (db_ && IsCorruption(sqlite3_extended_errcode(db_))) ||
                       (layout_ == 0 && opened.code() == Status::Code::kInvalid);
  if (!damaged) {
    Close();
    lock_.Unlock();
    return opened;
  }
  return MoveAside();
}

Status Db::MoveAside() {
  // The file found damaged; another program may move it aside first and
  // start a new one under the same name, which is then left alone.
  const FileId damaged = FileIdOf(path_);
  std::minstd_rand jitter(static_cast<unsigned>(::getpid()) ^
                          static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  const Clock::time_point deadline = Clock::now() + kOpenWait;
  for (;;) {
    Close();
    if (lock_.TryExclusive()) {
      // Alone with the file: nobody has it open, nobody can open it now.
      Status opened = Status::Ok();
      if (FileIdOf(path_) == damaged) opened = RenameDamaged();
      if (opened.ok()) opened = OpenAndPrepare();
      if (opened.ok()) {
        static_cast<void>(lock_.TryShared());  // a downgrade of our own lock: cannot fail
      } else {
        Close();
        lock_.Unlock();
      }
      return opened;
    }
    // Others have it open, perhaps to move it aside themselves: step back
    // so that one of us can, then look again.
    lock_.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + jitter() % 25));
    if (!TakeShared(lock_)) break;
    if (FileIdOf(path_) != damaged) return OpenAndPrepare();
    if (Clock::now() >= deadline) break;
  }
  Close();
  // Not open: nothing of ours may keep others from moving it.
  lock_.Unlock();
  return Status::Busy(path_ + " is damaged, and other programs still have it open");
}

Status Db::RenameDamaged() {
  // Never delete a damaged journal and never replace a file: it may still
  // hold what someone needs.
  std::string aside;
  if (Status moved = MoveAsideTo(path_, ".corrupt-", aside); !moved.ok()) return moved;
  // Its -wal must go with it: replayed into a new file it would damage that.
  for (const char* suffix : {"-wal", "-shm"}) {
    const int error = RenameNoReplace(path_ + suffix, aside + suffix);
    if (error != 0 && error != ENOENT)
      return Status::IoError(ErrorText("cannot move " + path_ + suffix + " aside", error));
  }
  moved_aside_ = aside;
  return Status::Ok();
}

Status Db::OpenReadOnly(const std::string& path) {
  Close();
  path_ = path;
  snapshot_ = false;
  if (Status usable = CheckJournalPath(path); !usable.ok()) return usable;
  std::error_code ec;
  if (!fs::exists(path, ec)) return Status::NotFound("there is no journal at " + path);
  ConfigureSqliteOnce();
  lock_ = JournalLock();
  if (Status locked = lock_.Open(path, false); !locked.ok()) return locked;
  if (!TakeShared(lock_)) return Status::Busy("another program is moving " + path + " aside");
  const auto open = [this](const std::string& name, int flags) {
    Close();
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | flags,
                        nullptr) != SQLITE_OK)
      return false;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);
    layout_ = UserVersion();
    return layout_ >= 0;
  };
  if (!open(PlainName(path), 0)) {
    if (db_ && IsCorruption(sqlite3_extended_errcode(db_))) return Failure("cannot read " + path);
    // A journal in WAL mode needs its -shm file, which a folder or mount
    // that cannot be written does not let us make: read the file as it is.
    if (!open(ImmutableUri(path), SQLITE_OPEN_URI)) return Failure("cannot read " + path);
    snapshot_ = true;
  }
  if (layout_ < 1 || layout_ > kSchemaVersion) {
    Status refused = Status::Invalid(path + " is no journal of this program's layouts (" +
                                     std::to_string(layout_) + ")");
    Close();
    return refused;
  }
  return Status::Ok();
}

std::string Latin1ColumnText(sqlite3_stmt* stmt, int column) {
  std::string text;
  AppendUtf8AsLatin1(text, ColumnText(stmt, column));
  return text;
}

Statement::Statement(sqlite3* db, const char* sql) {
  if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
}

Statement::Statement(const Db& db, const char* sql) : stmt_(db.TakeStatement(sql)), keeper_(&db) {}

Statement::~Statement() {
  if (keeper_) {
    keeper_->KeepStatement(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

}  // namespace ql::journal
