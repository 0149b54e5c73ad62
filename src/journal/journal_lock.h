#pragma once
// The journal's sidecar lock file, "<journal>.lock": open-file-description
// locks (fcntl F_OFD_SETLK) the kernel drops when their holder dies, across
// pid reuse and pid namespaces.
//
//   byte 0   every connection holds it shared; moving a damaged journal
//            aside takes it exclusively, so nobody has the file open then
//   byte R   held by the process that records run R, while it does: a run
//            is live exactly while its byte is locked

#include <cstdint>
#include <string>

#include "base/status.h"
#include "base/unique_fd.h"

namespace ql::journal {

class JournalLock {
 public:
  // Opens "<journal>.lock", creating it when `create`. A reader in a folder
  // it cannot write opens it for reading, or goes without when it is not
  // there (then no run is live: no recording program ever opened it).
  Status Open(const std::string& journal, bool create);
  bool Valid() const { return fd_.Valid(); }

  // Byte 0, without waiting. Exclusive over a shared lock of this object
  // upgrades it; either fails while another holder has it.
  bool TryShared();
  bool TryExclusive();
  void Unlock();

  // Byte `run_id`: this process records the run. Fails while another
  // holder has it.
  bool TryOwn(std::int64_t run_id);
  void Disown(std::int64_t run_id);
  // Returns true iff any holder, this object included, has byte `run_id`.
  bool IsOwned(std::int64_t run_id) const;

 private:
  bool Set(short type, std::int64_t byte);

  UniqueFd fd_;     // holds this object's locks
  UniqueFd probe_;  // asks about locks: a lock is never in the way of its own holder
};

// "<journal>.lock".
std::string LockPath(const std::string& journal);

}  // namespace ql::journal
