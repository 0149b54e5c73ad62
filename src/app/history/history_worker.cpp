#include "app/history/history_worker.h"

#include <chrono>
#include <utility>
#include <vector>

namespace ql {

namespace {

// A job or two of each kind: a read, the newest ask, a mark's change.
constexpr std::size_t kQueuedWork = 16;

}  // namespace

HistoryWorker::HistoryWorker(std::string journal_path)
    : path_(std::move(journal_path)),
      queue_(kQueuedWork, std::chrono::hours(1), [](std::vector<std::function<void()>>& batch, bool) {
        for (const auto& job : batch) job();
      }) {
  queue_.Start();
}

StatusOr<journal::JournalReader*> HistoryWorker::Reader() {
  if (!reader_) {
    auto reader = std::make_unique<journal::JournalReader>();
    if (Status opened = reader->Open(path_); !opened.ok()) return opened;
    reader_ = std::move(reader);
  }
  return reader_.get();
}

}  // namespace ql
