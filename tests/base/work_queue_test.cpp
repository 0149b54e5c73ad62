// The one queue-and-worker: producers never wait for the job, items reach it
// in order and in batches, a full queue refuses, and the end hands the job
// everything still queued.

#include "base/work_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ql {
namespace {

using namespace std::chrono_literals;

struct Call {
  std::vector<int> batch;
  bool last = false;
};

// A job that keeps every call and stays in its first call with items until
// the test lets it go: a worker busy for as long as the test wants. Should
// the test never let it go, it goes after 10 s and says so.
class HeldJob {
 public:
  WorkQueue<int>::Job Job() {
    return [this](std::vector<int>& batch, bool last) {
      std::unique_lock lock(mutex_);
      calls_.push_back({batch, last});
      changed_.notify_all();
      if (batch.empty() || held_once_) return;
      held_once_ = true;
      timed_out_ = !changed_.wait_for(lock, 10s, [this] { return released_; });
    };
  }
  // Waits until the job is held in its call.
  void WaitHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return held_once_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits until the job was called at least once.
  void WaitCalled() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return !calls_.empty(); });
  }
  // Read once the worker stopped.
  const std::vector<Call>& Calls() const { return calls_; }
  bool TimedOut() const { return timed_out_; }
  std::vector<int> Items() const {
    std::vector<int> items;
    for (const Call& call : calls_) items.insert(items.end(), call.batch.begin(), call.batch.end());
    return items;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  bool held_once_ = false;
  bool released_ = false;
  bool timed_out_ = false;
};

std::vector<int> Range(int from, int to) {
  std::vector<int> items;
  for (int i = from; i < to; ++i) items.push_back(i);
  return items;
}

// What comes while the job works waits in the queue, and the job takes all
// of it as the next batch.
TEST(WorkQueueTest, PushNeverWaitsForABusyJobAndTheBacklogComesAsOneBatch) {
  HeldJob job;
  WorkQueue<int> queue(4096, 1h, job.Job());
  queue.Start();
  ASSERT_TRUE(queue.Push(0));
  job.WaitHeld();

  // Another thread pushes while the job is held; only then is it let go.
  std::vector<bool> accepted;
  std::thread producer([&] {
    for (int item = 1; item <= 1000; ++item) accepted.push_back(queue.Push(int{item}));
    job.Release();
  });
  producer.join();
  queue.Stop();

  EXPECT_FALSE(job.TimedOut()) << "a Push waited for the job";
  EXPECT_EQ(accepted, std::vector<bool>(1000, true));
  std::vector<std::vector<int>> batches;
  for (const Call& call : job.Calls())
    if (!call.batch.empty()) batches.push_back(call.batch);
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{0}, Range(1, 1001)}));
  ASSERT_FALSE(job.Calls().empty());
  EXPECT_TRUE(job.Calls().back().last);
  const WorkCounters counters = queue.Counters();
  EXPECT_EQ(counters.queued, 1001u);
  EXPECT_EQ(counters.done, 1001u);
  EXPECT_EQ(counters.refused, 0u);
}

TEST(WorkQueueTest, FullQueueRefusesAndLeavesTheItemAsItWas) {
  std::vector<std::string> taken;
  WorkQueue<std::string> queue(2, 1h, [&](std::vector<std::string>& batch, bool) {
    taken.insert(taken.end(), batch.begin(), batch.end());
  });
  // Not started: nothing takes from the queue.
  EXPECT_TRUE(queue.Push("a"));
  EXPECT_TRUE(queue.Push("b"));
  std::string refused = "a string too long for the small-string buffer";
  EXPECT_FALSE(queue.Push(std::move(refused)));
  EXPECT_EQ(refused, "a string too long for the small-string buffer");
  queue.CountSpilled(3);
  queue.CountSpilled(4);
  WorkCounters counters = queue.Counters();
  EXPECT_EQ(counters.queued, 2u);
  EXPECT_EQ(counters.done, 0u);
  EXPECT_EQ(counters.refused, 1u);
  EXPECT_EQ(counters.spilled, 7u);

  queue.Start();
  queue.Stop();
  EXPECT_EQ(taken, (std::vector<std::string>{"a", "b"}));
  counters = queue.Counters();
  EXPECT_EQ(counters.done, 2u);
  EXPECT_EQ(counters.spilled, 7u);
}

TEST(WorkQueueTest, IdleWakeCallsTheJobWithNothing) {
  HeldJob job;
  WorkQueue<int> queue(16, 5ms, job.Job());
  queue.Start();
  job.WaitCalled();
  queue.Stop();
  ASSERT_FALSE(job.Calls().empty());
  EXPECT_TRUE(job.Calls().front().batch.empty());
  EXPECT_FALSE(job.Calls().front().last);
}

// The job is busy and more waits in the queue when the end is asked for:
// all of it still reaches the job, the last call says it is the last.
TEST(WorkQueueTest, StopHandsEverythingQueuedToTheJobBeforeItJoins) {
  HeldJob job;
  WorkQueue<int> queue(16, 1h, job.Job());
  queue.Start();
  ASSERT_TRUE(queue.Push(0));
  job.WaitHeld();
  ASSERT_TRUE(queue.Push(1));
  ASSERT_TRUE(queue.Push(2));
  std::thread release([&] {
    std::this_thread::sleep_for(20ms);
    job.Release();
  });
  queue.Stop();
  release.join();
  EXPECT_FALSE(job.TimedOut());
  EXPECT_EQ(job.Items(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(job.Calls().back().last);
  EXPECT_EQ(queue.Counters().done, 3u);
}

// RequestStop returns while the job is still busy; what is queued then
// comes as the last batch.
TEST(WorkQueueTest, RequestStopDoesNotWaitForTheJob) {
  HeldJob job;
  WorkQueue<int> queue(16, 1h, job.Job());
  queue.Start();
  ASSERT_TRUE(queue.Push(0));
  job.WaitHeld();
  ASSERT_TRUE(queue.Push(1));
  ASSERT_TRUE(queue.Push(2));
  queue.RequestStop();
  job.Release();
  queue.Stop();
  EXPECT_FALSE(job.TimedOut()) << "RequestStop waited for the job";
  ASSERT_EQ(job.Calls().size(), 2u);
  EXPECT_EQ(job.Calls()[0].batch, std::vector<int>{0});
  EXPECT_FALSE(job.Calls()[0].last);
  EXPECT_EQ(job.Calls()[1].batch, (std::vector<int>{1, 2}));
  EXPECT_TRUE(job.Calls()[1].last);
}

}  // namespace
}  // namespace ql
