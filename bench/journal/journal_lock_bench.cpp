// The journal's cost on the tick: the time of one JournalFeed::Record()
// (what the view calls per sample), call by call, with the journal free and
// while another connection holds its write lock for 10 s, so that the
// writer spills and merges later. One iteration is one call; the calls come
// 1 ms apart (the view makes one at most every 500 ms). The counters:
// "median_us", "p999_us" (99.9th percentile) and "max_us" of the calls;
// "slow" calls of 500 us or more, and in how many of them the thread was
// preempted ("slow_preempted": the machine's doing) or waited
// ("slow_waited": a lock, a page from disk); "spilled" items the writer put
// in its spill file; "merged_ms" from the lock's release until every sample
// was in the journal. Goals: median <= 50 us, p99.9 <= 1 ms under the lock.
//
// After the lock every sample recorded must be in the journal once, in
// order, with nothing left in a spill file; the benchmark fails otherwise.
// The journal is in $QUINTALINE_BENCH_DISK (default /var/tmp).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "journal/journal_db.h"
#include "journal/journal_writer.h"
#include "journal/spill_file.h"
#include "journal/stored_line.h"

namespace ql::journal {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kCalls = 10'000;
constexpr std::chrono::milliseconds kPace{1};
constexpr std::chrono::seconds kLockHeld{10};
constexpr std::chrono::seconds kMergeDeadline{60};
// A call this long counts as slow.
constexpr std::chrono::microseconds kSlow{500};
constexpr std::int64_t kStartUs = 1'765'375'357'000'000;

std::string JournalPath() {
  const char* disk = std::getenv("QUINTALINE_BENCH_DISK");
  return std::string(disk ? disk : "/var/tmp") + "/ql-lock-bench-" + std::to_string(getpid()) +
         ".sqlite3";
}

// The journal's files, removed before and after a benchmark.
class JournalFiles {
 public:
  explicit JournalFiles(std::string path) : path_(std::move(path)) { Remove(); }
  ~JournalFiles() { Remove(); }
  JournalFiles(const JournalFiles&) = delete;
  JournalFiles& operator=(const JournalFiles&) = delete;
  const std::string& Path() const { return path_; }

 private:
  void Remove() {
    for (const std::string& spill : SpillFiles(path_)) fs::remove(spill);
    for (const char* suffix : {"", "-wal", "-shm", ".lock"}) fs::remove(path_ + suffix);
  }
  std::string path_;
};

// Sample `i`'s list line: 61 columns, its number in it, so that order shows.
std::string Line(std::int64_t i) {
  std::string line = " 14:02:37        12.34  Vdc          DCV  #" + std::to_string(i);
  line.resize(61, ' ');
  return line;
}

JournalSample Sample(std::int64_t i) {
  JournalSample s;
  s.time = {kStartUs + i * 400'000, 3600};
  s.value = 12.34;
  s.list_line = Line(i);
  s.part = {"DCV", "Vdc", "39.99", "V", 1.0};
  return s;
}

// A connection of another program, for reading and for holding the lock.
class OtherConnection {
 public:
  explicit OtherConnection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
    // Waits out the writer's own short commits when it takes the lock.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~OtherConnection() { sqlite3_close(db_); }
  OtherConnection(const OtherConnection&) = delete;
  OtherConnection& operator=(const OtherConnection&) = delete;

  bool Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // The journal's sample lines in key order; empty when it cannot be read.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    Statement select(db_, "SELECT line FROM samples ORDER BY id");
    if (!select.Ok()) return lines;
    while (sqlite3_step(select.Get()) == SQLITE_ROW)
      lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 0)));
    return lines;
  }

 private:
  sqlite3* db_ = nullptr;
};

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The calling thread's context switches so far: a call that took long while
// the thread was preempted is the machine's doing; one that waited (a lock,
// a page from disk) may be the journal's.
struct Switches {
  long voluntary = 0;
  long involuntary = 0;
};

Switches ThreadSwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return {usage.ru_nvcsw, usage.ru_nivcsw};
}

double Percentile(std::vector<double> us, double p) {
  const auto k = static_cast<std::size_t>(p * static_cast<double>(us.size() - 1));
  std::nth_element(us.begin(), us.begin() + static_cast<std::ptrdiff_t>(k), us.end());
  return us[k];
}

// kCalls samples through a feed, each call timed; with the journal's write
// lock held by another connection for kLockHeld when `locked`.
void RecordCalls(benchmark::State& state, bool locked) {
  const JournalFiles files(JournalPath());
  const std::string& path = files.Path();
  JournalWriter writer(JournalWriter::Options{path, JournalSettings{true, 0, 1024}, false});
  writer.Start();
  std::unique_ptr<JournalFeed> feed = writer.NewFeed();
  feed->BeginRun(RunInfo{"bench", "cli", "/dev/null", "COM1", 500, 600}, {kStartUs, 3600});
  feed->Record(Sample(0));
  // The run is in the journal before the lock: what waits is its samples.
  if (!WaitUntil([&] { return feed->Settled() == 1; }, kMergeDeadline)) {
    state.SkipWithError("the writer did not start the run");
    return;
  }
  OtherConnection other(path);
  const Clock::time_point lock_start = Clock::now();
  if (locked && !other.Exec("BEGIN IMMEDIATE")) {
    state.SkipWithError("the other connection did not get the write lock");
    return;
  }

  std::vector<double> us;
  us.reserve(kCalls);
  double slow = 0, preempted = 0, waited = 0;
  std::int64_t i = 0;
  Clock::time_point next = Clock::now();
  for (auto _ : state) {
    const JournalSample sample = Sample(++i);
    std::this_thread::sleep_until(next);
    next += kPace;
    const Switches before = ThreadSwitches();
    const auto begin = Clock::now();
    feed->Record(sample);
    const std::chrono::duration<double> took = Clock::now() - begin;
    const Switches after = ThreadSwitches();
    state.SetIterationTime(took.count());
    us.push_back(took.count() * 1e6);
    if (took >= kSlow) {
      ++slow;
      preempted += after.involuntary > before.involuntary ? 1 : 0;
      waited += after.voluntary > before.voluntary ? 1 : 0;
    }
  }
  state.counters["slow"] = slow;
  state.counters["slow_preempted"] = preempted;
  state.counters["slow_waited"] = waited;

  if (locked) {
    std::this_thread::sleep_until(lock_start + kLockHeld);
    state.counters["spilled"] = static_cast<double>(writer.Counters().spilled);
    if (writer.Counters().spilled == 0) {
      state.SkipWithError("the lock did not keep the writer out");
      return;
    }
    if (!other.Exec("ROLLBACK")) {
      state.SkipWithError("the other connection did not let the lock go");
      return;
    }
  }
  const Clock::time_point released = Clock::now();
  std::vector<std::string> expected;
  for (std::int64_t k = 0; k <= i; ++k) expected.push_back(StoredLine(Line(k)));
  const bool all_in =
      WaitUntil([&] { return other.Lines().size() >= expected.size(); }, kMergeDeadline);
  state.counters["merged_ms"] =
      std::chrono::duration<double, std::milli>(Clock::now() - released).count();
  feed->Event({RunEventKind::kStop, Sample(i).time, ""});
  feed.reset();
  const WriterOutcome outcome = writer.Finish(std::chrono::seconds(5));

  state.counters["median_us"] = Percentile(us, 0.5);
  state.counters["p999_us"] = Percentile(us, 0.999);
  state.counters["max_us"] = *std::max_element(us.begin(), us.end());
  const std::vector<std::string> stored = other.Lines();
  if (!all_in || stored != expected) {
    state.SkipWithError(("the journal holds " + std::to_string(stored.size()) + " of " +
                         std::to_string(expected.size()) + " samples" +
                         (stored.size() == expected.size() ? ", not as recorded" : ""))
                            .c_str());
  } else if (outcome.lost != 0 || outcome.spilled != 0 || !SpillFiles(path).empty()) {
    state.SkipWithError("samples were left behind in a spill file or lost");
  }
}

void BM_RecordJournalFree(benchmark::State& state) { RecordCalls(state, false); }
void BM_RecordJournalLocked10s(benchmark::State& state) { RecordCalls(state, true); }
BENCHMARK(BM_RecordJournalFree)->Iterations(kCalls)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordJournalLocked10s)
    ->Iterations(kCalls)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ql::journal
