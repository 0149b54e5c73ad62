// The history queries on a long run: a journal of 10 M samples (58 days at
// 500 ms; $QUINTALINE_BENCH_HISTORY_SAMPLES to change it) made by the
// journal's own writer (support/long_run.h, kept in the build folder).
// Measured: exact statistics of spans ("median_us"), an envelope of 2000
// columns over the whole run and over zoomed spans ("median_us",
// "rows_read"; the worst cases too), the summaries' share of the file ("summaries_share"), and
// building the summaries of an old 1 M-sample run, in one pass and as the
// desktop program's writer does it in the background.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "journal/history_reader.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/summary.h"
#include "journal/summary_index.h"
#include "support/long_run.h"

namespace ql::journal {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPeriodMs = bench::kLongRunPeriodMs;
constexpr int kColumns = 2000;

void Must(const Status& status) {
  if (!status.ok()) std::abort();
}

// The long run, made once (or taken from the build folder's cache) for all
// the benchmarks that read it.
struct LongRun {
  std::int64_t samples = bench::LongRunSamples();
  double make_s = 0;  // 0: taken from the cache
  std::string path;
  LongRun() {
    const auto begin = std::chrono::steady_clock::now();
    bool made_now = false;
    path = bench::CachedLongRun(samples, made_now);
    if (made_now)
      make_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  std::int64_t LengthMs() const { return samples * kPeriodMs; }
};

LongRun& Run() {
  static LongRun run;
  return run;
}

void SetMedian(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}

template <class Query>
void Timed(benchmark::State& state, Query&& query) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    query();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin)
                     .count());
  }
  SetMedian(state, us);
}

// Statistics of random spans, from a minute to the whole run.
void BM_SpanStats(benchmark::State& state) {
  LongRun& run = Run();
  JournalReader reader;
  Must(reader.Open(run.path));
  HistoryReader history(reader.Database());
  std::mt19937_64 random(2);
  std::uniform_int_distribution<std::int64_t> at(0, run.LengthMs());
  Timed(state, [&] {
    std::int64_t a = at(random), b = at(random);
    if (a > b) std::swap(a, b);
    const StatusOr<SpanStats> stats = history.RunStats(1, "V", {a, b + 60'000});
    if (!stats.ok() || stats->scanned) state.SkipWithError("no statistics");
    benchmark::DoNotOptimize(stats);
  });
  state.counters["samples"] = static_cast<double>(run.samples);
  state.counters["make_s"] = run.make_s;
}
BENCHMARK(BM_SpanStats)->Unit(benchmark::kMicrosecond)->Iterations(200);

// An envelope of 2000 columns over a span of `length` ms, panned across the
// run step by step.
void Envelopes(benchmark::State& state, std::int64_t length) {
  LongRun& run = Run();
  length = std::min(length, run.LengthMs());
  JournalReader reader;
  Must(reader.Open(run.path));
  HistoryReader history(reader.Database());
  std::int64_t from = (run.LengthMs() - length) / 3;
  std::int64_t rows = 0;
  bool points = false;
  Timed(state, [&] {
    const StatusOr<Envelope> envelope =
        history.RunEnvelope(1, "V", {from, from + length}, kColumns);
    if (!envelope.ok() || envelope->scanned) state.SkipWithError("no envelope");
    rows = std::max(rows, envelope->rows_read);
    points = envelope->Points();
    // A pan step: a tenth of the view.
    from = std::min(from + length / 10, run.LengthMs() - length);
  });
  state.counters["rows_read"] = static_cast<double>(rows);
  state.counters["points"] = points ? 1 : 0;
}

void BM_EnvelopeWholeRun(benchmark::State& state) { Envelopes(state, 1LL << 62); }
void BM_EnvelopeDay(benchmark::State& state) { Envelopes(state, 86'400'000); }
void BM_EnvelopeHour(benchmark::State& state) { Envelopes(state, 3'600'000); }
void BM_EnvelopeTenMinutes(benchmark::State& state) { Envelopes(state, 600'000); }
// The worst cases: a column just narrower than a bucket of level 1 (8
// level-0 rows a column), and than one of level 0 (every sample read).
void BM_EnvelopeWorstRows(benchmark::State& state) {
  Envelopes(state, SummaryWidthMs(1) * kColumns - kColumns);
}
void BM_EnvelopeWorstSamples(benchmark::State& state) {
  Envelopes(state, SummaryWidthMs(0) * kColumns - kColumns);
}
BENCHMARK(BM_EnvelopeWorstRows)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EnvelopeWorstSamples)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EnvelopeWholeRun)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EnvelopeDay)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EnvelopeHour)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_EnvelopeTenMinutes)->Unit(benchmark::kMicrosecond)->Iterations(50);

// The pages of the summaries' table and index against the whole file.
void BM_SummariesShare(benchmark::State& state) {
  LongRun& run = Run();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(run.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    std::abort();
  double share = 0, unused = 0;
  const char* name = std::getenv("QL_TABLE") ? std::getenv("QL_TABLE") : "summaries";
  for (auto _ : state) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'summaries%'),"
                       " (SELECT sum(pgsize) FROM dbstat),"
                       " (SELECT sum(unused) FROM dbstat WHERE name = ?1),"
                       " (SELECT sum(pgsize) FROM dbstat WHERE name = ?1)",
                       -1, &q, nullptr);
    if (q) sqlite3_bind_text(q, 1, name, -1, SQLITE_STATIC);
    if (!q || sqlite3_step(q) != SQLITE_ROW) {
      state.SkipWithError("no dbstat");
    } else {
      share = sqlite3_column_double(q, 0) / sqlite3_column_double(q, 1);
      unused = sqlite3_column_double(q, 2) / sqlite3_column_double(q, 3);
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  state.counters["summaries_share"] = share;
  state.counters["unused"] = unused;
  state.counters["file_bytes_per_sample"] =
      static_cast<double>(fs::file_size(run.path)) / static_cast<double>(run.samples);
}
BENCHMARK(BM_SummariesShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1 M-sample run recorded before summaries: built in one pass.
void BM_BuildOldRun(benchmark::State& state) {
  const std::string path = "/dev/shm/ql-bench-" + std::to_string(getpid()) + "-old.sqlite3";
  bench::RecordLongRun(path, 1'000'000);
  Db db;
  Must(db.Open(path));
  for (auto _ : state) {
    state.PauseTiming();
    Must(db.Exec("DELETE FROM summaries"));
    state.ResumeTiming();
    Must(BuildSummaries(db, 1, nullptr));
  }
  db.Close();
  bench::RemoveJournal(path);
}
BENCHMARK(BM_BuildOldRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same as the desktop program does it: its writer opened on the journal
// builds them a slice at a time between its turns, until it says it is done.
void BM_BuildOldRunInTheWriter(benchmark::State& state) {
  const std::string path = "/dev/shm/ql-bench-" + std::to_string(getpid()) + "-old.sqlite3";
  bench::RecordLongRun(path, 1'000'000);
  for (auto _ : state) {
    state.PauseTiming();
    {
      Db db;
      Must(db.Open(path));
      Must(db.Exec("DELETE FROM summaries"));
    }
    state.ResumeTiming();
    JournalWriter writer(JournalWriter::Options{path, JournalSettings{true, 0, 1024}, false, true});
    writer.Start();
    for (bool done = false; !done;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::optional<SummaryNews> news = writer.TakeNews().summaries;
      done = news && news->finished;
    }
    writer.Finish(std::chrono::milliseconds(0));
  }
  bench::RemoveJournal(path);
}
BENCHMARK(BM_BuildOldRunInTheWriter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace ql::journal
