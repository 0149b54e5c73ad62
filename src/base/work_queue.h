#pragma once
// One worker thread and the queue that feeds it: the one way this program
// does work in the background (the journal's writer, its checker; later the
// publisher and alarm actions).
//
// Producers Push() without waiting for the worker: the lock they take is
// held by anyone only to queue one item or to swap the queue for an empty
// one, never across the job's work. The worker hands the job everything
// queued so far, in order, as one batch, and wakes it with an empty batch
// every `idle` when nothing comes, for timed work (a retry, a checkpoint).
// Stop() lets the job finish what was queued and joins the thread;
// RequestStop() asks for the same without waiting.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ql {

struct WorkCounters {
  std::uint64_t queued = 0;   // pushed so far
  std::uint64_t done = 0;     // handed to the job and returned from it
  std::uint64_t refused = 0;  // pushes refused because the queue was full
  std::uint64_t spilled = 0;  // items the job put aside for later (CountSpilled)
};

template <class Item>
class WorkQueue {
 public:
  // The job gets the batch, and true once Stop() was asked: the worker
  // ends after the call that leaves the queue empty.
  using Job = std::function<void(std::vector<Item>& batch, bool last)>;

  WorkQueue(std::size_t capacity, std::chrono::milliseconds idle, Job job)
      : capacity_(capacity), idle_(idle), job_(std::move(job)) {}
  ~WorkQueue() { Stop(); }
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Starts the worker; Push() before it queues for it.
  void Start() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
  }

  // Queues `item` unless the queue holds `capacity` items. Returns false,
  // leaving `item` as it was, when it was refused; never waits for the
  // worker.
  bool Push(Item&& item) {
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() >= capacity_) {
        ++counters_.refused;
        return false;
      }
      queue_.push_back(std::move(item));
      ++counters_.queued;
    }
    wake_.notify_one();
    return true;
  }

  // Wakes the job at once, with whatever is queued (perhaps nothing).
  void Nudge() {
    {
      std::lock_guard lock(mutex_);
      nudged_ = true;
    }
    wake_.notify_one();
  }

  // Lets the job take what is queued and calls it one last time, without
  // waiting for it: for an owner that must not wait on the job's work.
  // Stop() joins later.
  void RequestStop() {
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) return;
      stopping_ = true;
    }
    wake_.notify_one();
  }

  // Lets the job take what is queued, calls it one last time, and joins.
  void Stop() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
  }

  // The job counts items it could not finish now and kept elsewhere.
  void CountSpilled(std::uint64_t items) {
    std::lock_guard lock(mutex_);
    counters_.spilled += items;
  }

  WorkCounters Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
  }

 private:
  void Loop() {
    std::vector<Item> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait_for(lock, idle_, [this] { return stopping_ || nudged_ || !queue_.empty(); });
      nudged_ = false;
      batch.swap(queue_);
      const bool last = stopping_;
      lock.unlock();
      const std::size_t taken = batch.size();
      job_(batch, last);
      batch.clear();
      lock.lock();
      counters_.done += taken;
      if (last && queue_.empty()) return;
    }
  }

  const std::size_t capacity_;
  const std::chrono::milliseconds idle_;
  const Job job_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Item> queue_;
  WorkCounters counters_;
  bool stopping_ = false;
  bool nudged_ = false;
  std::thread thread_;
};

}  // namespace ql
