// The journal's cost: one recording tick of the view with the journal on
// and off (tmpfs and disk; the median is the counter "median_us"), one
// sample handed to the writer alone ("median_us") and the time until the
// writer has committed it ("commit_median_us"), a week at 500 ms (1.2 M
// samples) read back into a list of readings, 1 M samples as CSV, and the
// bytes the database grows by per sample ("bytes_per_sample").
//
// The disk folder is $QUINTALINE_BENCH_DISK (default /var/tmp); the tmpfs
// is /dev/shm.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "journal/csv_export.h"
#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/schema.h"
#include "journal/stored_line.h"
#include "run/reading_list.h"
#include "support/recording_ticks.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kWeekAt500ms = 1'200'000;

std::string DiskFolder() {
  const char* disk = std::getenv("QUINTALINE_BENCH_DISK");
  return disk ? disk : "/var/tmp";
}

std::string FreshPath(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/ql-bench-" + std::to_string(getpid()) + "-" + name;
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) fs::remove(path + suffix);
  return path;
}

void RemoveDb(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) fs::remove(path + suffix);
}

// A list line as the view writes it: 61 columns, blanks at the end.
const std::string kLine = [] {
  std::string line = " 14:02:37        12.34  Vdc          DCV";
  line.resize(61, ' ');
  return line;
}();

JournalSample Sample(std::int64_t i) {
  JournalSample s;
  s.time = {1'765'375'357'000'000 + i * 500'000, 3600};
  s.value = 12.34;
  s.list_line = kLine;
  s.part = PartInfo{"DCV", "Vdc", "39.99", "V", 1.0};
  return s;
}

// The set-up of a benchmark cannot go on.
void Must(const Status& status) {
  if (!status.ok()) std::abort();
}

// Recording ticks of the view, each taking a sample; with a journal at
// `folder` unless it is empty.
void RecordingTicks(benchmark::State& state, const std::string& folder) {
  const std::string path = folder.empty() ? "" : FreshPath(folder, "tick.sqlite3");
  std::unique_ptr<test_support::TestJournal> journal;
  std::vector<JournalSink*> sinks;
  if (!path.empty()) {
    journal = std::make_unique<test_support::TestJournal>(path);
    sinks.push_back(&journal->Feed());
  }
  bench::TimeRecordingTicks(state, sinks);
  if (journal) {
    // The writer commits behind the ticks; every tick's sample must have
    // made it.
    const WriterOutcome outcome = journal->Finish();
    if (outcome.committed != state.iterations() || !journal->Reports().empty())
      state.SkipWithError("the journal could not be written");
    journal.reset();
  }
  if (!path.empty()) RemoveDb(path);
}

void BM_TickJournalOff(benchmark::State& state) { RecordingTicks(state, ""); }
void BM_TickJournalTmpfs(benchmark::State& state) { RecordingTicks(state, "/dev/shm"); }
void BM_TickJournalDisk(benchmark::State& state) { RecordingTicks(state, DiskFolder()); }
BENCHMARK(BM_TickJournalOff);
BENCHMARK(BM_TickJournalTmpfs);
BENCHMARK(BM_TickJournalDisk);

// Each sample is handed over and then waited for until the writer has
// committed it: "median_us" is what the tick pays, "commit_median_us" how
// soon the sample outlives the program.
void RecordInto(benchmark::State& state, const std::string& folder) {
  const std::string path = FreshPath(folder, "record.sqlite3");
  {
    test_support::TestJournal journal(path);
    journal.BeginRun(RunInfo{"bench", "cli", "/dev/null", "COM1", 500, 1.0}, Sample(0).time);
    std::int64_t i = 0;
    std::vector<double> us, commit_us;
    us.reserve(1 << 20);
    commit_us.reserve(1 << 20);
    for (auto _ : state) {
      const JournalSample sample = Sample(i++);
      const auto begin = std::chrono::steady_clock::now();
      journal.Record(sample);
      const auto handed = std::chrono::steady_clock::now();
      while (journal.Feed().Settled() < i) std::this_thread::yield();
      const auto settled = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(handed - begin).count());
      commit_us.push_back(std::chrono::duration<double, std::micro>(settled - begin).count());
    }
    bench::SetMedianCounter(state, us);
    bench::SetMedianCounter(state, commit_us, "commit_median_us");
    journal.Event({RunEventKind::kStop, {}, ""});
    if (journal.Finish().spilled > 0) state.SkipWithError("samples were spilled, not committed");
  }
  RemoveDb(path);
}

void BM_RecordSampleTmpfs(benchmark::State& state) { RecordInto(state, "/dev/shm"); }
void BM_RecordSampleDisk(benchmark::State& state) { RecordInto(state, DiskFolder()); }
BENCHMARK(BM_RecordSampleTmpfs);
BENCHMARK(BM_RecordSampleDisk);

// A journal of one run with one part of `count` samples 500 ms apart: the
// writer makes the run, the part and the first sample; the rest are rows
// like it, in one transaction for the set-up only.
std::string JournalOf(std::int64_t count, const std::string& name) {
  const std::string path = FreshPath("/dev/shm", name);
  {
    test_support::TestJournal journal(path);
    journal.BeginRun(RunInfo{"bench", "cli", "/dev/null", "COM1", 500, 1.0}, Sample(0).time);
    journal.Record(Sample(0));
    journal.Event({RunEventKind::kStop, {}, ""});
    if (journal.Finish().committed != 1) std::abort();
  }
  Db db;
  Must(db.Open(path));
  Must(db.Exec("BEGIN IMMEDIATE"));
  Statement insert(db.Handle(),
                   "INSERT INTO samples(id, ms, utc_offset_s, value, line)"
                   " SELECT id + ?1, ms + 500 * ?1, utc_offset_s, value, line FROM samples"
                   " WHERE id = (SELECT min(id) FROM samples)");
  for (std::int64_t i = 1; i < count; ++i) {
    sqlite3_bind_int64(insert.Get(), 1, i);
    if (sqlite3_step(insert.Get()) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert.Get());
  }
  Must(db.Exec("COMMIT"));
  Must(db.Exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  return path;
}

void BM_LoadWeekIntoList(benchmark::State& state) {
  const std::string path = JournalOf(kWeekAt500ms, "load.sqlite3");
  JournalReader reader;
  Must(reader.Open(path));
  const StatusOr<std::int64_t> run = reader.FindRun("last");
  Must(run.status());
  const StatusOr<std::vector<PartSummary>> parts = reader.Parts(*run);
  Must(parts.status());
  const PartSummary& part = parts->front();
  for (auto _ : state) {
    ReadingList list;
    list.Reserve(static_cast<int>(part.samples), 61);
    const Status read =
        reader.ForEachPartLine(part.id, [&list](std::string_view line) { list.Add(line); });
    if (!read.ok()) state.SkipWithError(read.reason().c_str());
    if (list.Count() != kWeekAt500ms || list.Line(0) != kLine) {
      state.SkipWithError(("lines differ: " + std::to_string(list.Count()) + " [" + list.Line(0) +
                           "] [" + kLine + "]")
                              .c_str());
    }
    benchmark::DoNotOptimize(list);
  }
  state.counters["bytes_per_sample"] =
      static_cast<double>(fs::file_size(path)) / static_cast<double>(kWeekAt500ms);
  RemoveDb(path);
}
BENCHMARK(BM_LoadWeekIntoList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportCsv(benchmark::State& state) {
  const std::string path = JournalOf(1'000'000, "csv.sqlite3");
  JournalReader reader;
  Must(reader.Open(path));
  const StatusOr<std::int64_t> run = reader.FindRun("last");
  Must(run.status());
  for (auto _ : state) {
    const StatusOr<std::string> csv = ExportRunCsv(reader.Database(), *run, 0, CsvChoices{});
    if (!csv.ok()) state.SkipWithError(csv.status().reason().c_str());
  }
  RemoveDb(path);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ql::journal
