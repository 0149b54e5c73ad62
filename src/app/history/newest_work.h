#pragma once
// Work for a window's worker of which only the newest ask matters (the
// statistics of the span shown, the time above a threshold): one runs at a
// time; a new ask raises the running one's cancel flag and waits for it to
// end, and asks made meanwhile fold into the newest. What the work returns
// runs on the GUI thread unless it was cancelled by then.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace ql {

class NewestWork {
 public:
  // What runs on the GUI thread with a result.
  using Done = std::function<void()>;
  // Runs on the worker; returns early, with nothing, once `cancel` is set.
  using Work = std::function<Done(const std::atomic<bool>& cancel)>;
  // Queues a job on the worker; false when refused.
  using Push = std::function<bool(std::function<void()> job)>;

  // `context` outlives the worker's jobs: what it posts back dies with it.
  NewestWork(QObject* context, Push push) : context_(context), push_(std::move(push)) {}

  void Ask(Work work);
  // The running work ends early and its result is dropped.
  void Cancel();
  bool Busy() const { return running_ != nullptr; }

 private:
  void Launch(Work work);

  QObject* context_;
  Push push_;
  std::shared_ptr<std::atomic<bool>> running_;  // the running work's cancel flag
  Work pending_;
};

}  // namespace ql
