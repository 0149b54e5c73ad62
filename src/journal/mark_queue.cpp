#include "journal/mark_queue.h"

#include <chrono>
#include <utility>

#include "journal/journal_db.h"
#include "journal/marks.h"

namespace ql::journal {

namespace {

// Marks come one at a time, from a person.
constexpr std::size_t kMarkCapacity = 64;
// Nothing is timed: the worker wakes only for marks.
constexpr std::chrono::minutes kMarkIdle{10};

}  // namespace

MarkQueue::MarkQueue(std::string path)
    : path_(std::move(path)),
      queue_(kMarkCapacity, kMarkIdle,
             [this](std::vector<MarkRequest>& batch, bool) { Job(batch); }) {
  queue_.Start();
}

bool MarkQueue::Add(MarkRequest request) { return queue_.Push(std::move(request)); }

std::vector<MarkResult> MarkQueue::TakeResults() {
  std::lock_guard lock(results_mutex_);
  return std::exchange(results_, {});
}

void MarkQueue::Job(std::vector<MarkRequest>& batch) {
  if (batch.empty()) return;
  // Opened for each batch: marks are rare, and a journal moved aside since
  // is not written through an old connection.
  Db db;
  const Status opened = OpenJournalToMark(db, path_);
  std::vector<MarkResult> done;
  for (MarkRequest& request : batch) {
    MarkResult result{request.run_id, 0, request.event.has_value(), opened};
    if (opened.ok() && request.event) {
      result.status =
          AddLateEvent(db, request.run_id, {*request.event, request.at, std::move(request.text)});
    } else if (opened.ok()) {
      const StatusOr<std::int64_t> added = AddMark(db, request.run_id, request.at, request.text);
      result.status = added.status();
      if (added.ok()) result.mark_id = *added;
    }
    done.push_back(std::move(result));
  }
  std::lock_guard lock(results_mutex_);
  for (MarkResult& result : done) results_.push_back(std::move(result));
}

}  // namespace ql::journal
