#pragma once
// One short write transaction from outside a recording writer (a delete, a
// mark): BEGIN IMMEDIATE, asked again while another program holds the
// write lock (its commits are short too), for at most `wait`.

#include <chrono>
#include <thread>

#include "base/status.h"
#include "journal/journal_db.h"

namespace ql::journal {

// Runs `work` (returning Status) inside the transaction and commits it; on
// a failure nothing of it stays and the failure is returned.
template <class Work>
Status InShortTransaction(Db& db, std::chrono::milliseconds wait, Work work) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Status begun = db.Exec("BEGIN IMMEDIATE");
    if (begun.ok()) {
      Status done = work();
      if (done.ok()) done = db.Exec("COMMIT");
      if (done.ok()) return done;
      static_cast<void>(db.Exec("ROLLBACK"));  // the failure is what is told
      begun = done;
    }
    if (begun.code() != Status::Code::kBusy || std::chrono::steady_clock::now() >= deadline)
      return begun;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace ql::journal
