/*
 * Runs one work at a time through push_, holding at most one later ask as pending; each finish is
 * posted back to context_'s thread, where it clears the flag and launches whatever is pending.
 */
#include "app/history/newest_work.h"

#include <utility>

namespace ql {

void NewestWork::Ask(Work work) {
  // A running work is only flagged to stop, not replaced; this ask waits as pending and overwrites
  // any older pending ask.
  if (running_) {
    running_->store(true);
    pending_ = std::move(work);
    return;
  }
  Launch(std::move(work));
}

void NewestWork::Cancel() {
  if (running_) running_->store(true);
  pending_ = nullptr;
}

void NewestWork::Launch(Work work) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  running_ = cancel;
  const bool queued = push_([this, cancel, work = std::move(work)] {
    Done done = work(*cancel);
    QMetaObject::invokeMethod(
        context_,
        [this, cancel, done = std::move(done)] {
          running_ = nullptr;
          // A work cancelled after it returned still has its result dropped here.
          if (!cancel->load() && done) done();
          if (pending_) Launch(std::exchange(pending_, nullptr));
        },
        Qt::QueuedConnection);
  });
  // The window's queue holds a job or two of each kind: it never fills.
  if (!queued) running_ = nullptr;
}

}  // namespace ql
