#pragma once
// Adding marks for a face that must not wait (the desktop program's GUI
// thread): Add() queues the mark; a worker of its own writes it in one
// short transaction on a connection of its own; the face polls
// TakeResults() on its tick. A late run event (AddLateEvent) goes the same
// way.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/work_queue.h"
#include "run/journal_sink.h"

namespace ql::journal {

struct MarkRequest {
  std::int64_t run_id = 0;
  WallTime at;
  std::string text;  // UTF-8
  // Set: `text` is the detail of a run event of this kind, not a mark.
  std::optional<RunEventKind> event{};
};

struct MarkResult {
  std::int64_t run_id = 0;
  std::int64_t mark_id = 0;  // 0 when it failed, or for an event
  bool late_event = false;   // the request was a run event's
  Status status;
};

class MarkQueue {
 public:
  // Marks go to the journal at `path`; the worker starts at once.
  explicit MarkQueue(std::string path);
  MarkQueue(const MarkQueue&) = delete;
  MarkQueue& operator=(const MarkQueue&) = delete;
  // Writes what is queued first.
  ~MarkQueue() = default;

  // Never waits. Returns false when the queue is full.
  bool Add(MarkRequest request);
  // What was written or failed since the last call, in order.
  std::vector<MarkResult> TakeResults();

 private:
  void Job(std::vector<MarkRequest>& batch);

  const std::string path_;
  std::mutex results_mutex_;
  std::vector<MarkResult> results_;
  WorkQueue<MarkRequest> queue_;  // last: stopped before the rest goes
};

}  // namespace ql::journal
