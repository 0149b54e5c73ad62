#pragma once
// A history view's worker thread, with the journal open read-only on it:
// the window's reads go on one, the threshold's long scans on another so
// they never hold up the plot.

#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "base/work_queue.h"
#include "journal/journal_reader.h"

namespace ql {

class HistoryWorker {
 public:
  explicit HistoryWorker(std::string journal_path);
  // Finishes what was queued.
  ~HistoryWorker() { Stop(); }
  HistoryWorker(const HistoryWorker&) = delete;
  HistoryWorker& operator=(const HistoryWorker&) = delete;

  // Queues `job`; false when the queue is full.
  bool Push(std::function<void()> job) { return queue_.Push(std::move(job)); }
  // Runs what was queued and ends the thread.
  void Stop() { queue_.Stop(); }

  // On the worker only: the journal, opened read-only at the first call.
  StatusOr<journal::JournalReader*> Reader();

 private:
  const std::string path_;
  std::unique_ptr<journal::JournalReader> reader_;
  // Last: it stops, and so finishes what it runs, before the rest goes.
  WorkQueue<std::function<void()>> queue_;
};

}  // namespace ql
