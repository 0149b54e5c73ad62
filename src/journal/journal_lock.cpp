/*
 * Takes and tests one-byte open-file-description locks on the journal's lock file, where the byte
 * offset says what is locked: byte 0 for the journal, byte R for run R. Open keeps two
 * descriptions of the file: fd_ sets locks and probe_ only asks about them, because a lock never
 * conflicts with its own description.
 */
#include "journal/journal_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "base/error_text.h"

namespace ql::journal {

namespace {

struct flock Range(short type, std::int64_t byte) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return lock;
}

}  // namespace

std::string LockPath(const std::string& journal) { return journal + ".lock"; }

Status JournalLock::Open(const std::string& journal, bool create) {
  const std::string path = LockPath(journal);
  const int flags = O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags | O_RDWR | (create ? O_CREAT : 0), 0644);
  // Only a reader falls back to a read-only descriptor, which can still hold byte 0 shared but no
  // exclusive lock.
  if (fd < 0 && !create && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = ::open(path.c_str(), flags | O_RDONLY);
  if (fd < 0) {
    if (!create && errno == ENOENT) return Status::Ok();
    return Status::IoError(ErrorText(path, errno));
  }
  fd_.Reset(fd);
  probe_.Reset(::open(path.c_str(), flags | O_RDONLY));
  return Status::Ok();
}

bool JournalLock::Set(short type, std::int64_t byte) {
  // A reader that found no lock file passes as holding byte 0 shared, and unlocking succeeds;
  // exclusive and run locks fail through their own fd_ checks.
  if (!fd_.Valid()) return type == F_UNLCK || type == F_RDLCK;
  struct flock lock = Range(type, byte);
  int rc;
  do {
    // F_OFD_SETLK never waits: a conflicting holder makes it fail at once, and only an interrupted
    // call is retried.
    rc = ::fcntl(fd_.Get(), F_OFD_SETLK, &lock);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool JournalLock::TryShared() { return Set(F_RDLCK, 0); }
bool JournalLock::TryExclusive() { return fd_.Valid() && Set(F_WRLCK, 0); }
void JournalLock::Unlock() { static_cast<void>(Set(F_UNLCK, 0)); }  // unlocking cannot fail

bool JournalLock::TryOwn(std::int64_t run_id) { return run_id > 0 && fd_.Valid() && Set(F_WRLCK, run_id); }
void JournalLock::Disown(std::int64_t run_id) {
  if (run_id > 0) static_cast<void>(Set(F_UNLCK, run_id));  // unlocking cannot fail
}

bool JournalLock::IsOwned(std::int64_t run_id) const {
  if (!probe_.Valid() || run_id <= 0) return false;
  struct flock lock = Range(F_WRLCK, run_id);
  // Asking with a write lock reports any lock on the byte, shared or exclusive, held through
  // another description, fd_ of this object included; a query that fails counts as not owned.
  if (::fcntl(probe_.Get(), F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

}  // namespace ql::journal
