#include "support/long_run.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/test_journal.h"

namespace ql::bench {

namespace fs = std::filesystem;

namespace {

// A list line as the view writes it: 61 columns, blanks at the end.
std::string ListLine() {
  std::string line = " 14:02:37        12.34  Vdc          DCV";
  line.resize(61, ' ');
  return line;
}

}  // namespace

void RemoveJournal(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", ".lock"}) fs::remove(path + suffix);
}

void RecordLongRun(const std::string& path, std::int64_t count) {
  RemoveJournal(path);
  const std::string line = ListLine();
  test_support::TestJournal journal(path);
  const PartInfo part{"DCV", "Vdc", "39.99", "V", 1.0};
  journal.BeginRun(RunInfo{"bench", "cli", "/dev/null", "COM1", kLongRunPeriodMs, 1.0},
                   {kLongRunStartUs, 3600});
  std::mt19937_64 random(1);
  std::normal_distribution<double> noise(0.0, 0.01);
  for (std::int64_t i = 0; i < count; ++i) {
    const double wave = 12.0 + std::sin(static_cast<double>(i) / 20'000.0);
    const double value = i == count / 3 ? 30.0 : wave + noise(random);
    journal.Record({{kLongRunStartUs + i * kLongRunPeriodMs * 1000, 3600},
                    std::round(value * 100) / 100, line, part});
    // Bounded memory: the writer takes each chunk before the next.
    if (i % 100'000 == 99'999 && !journal.Flush()) std::abort();
  }
  journal.Event({RunEventKind::kStop, {kLongRunStartUs + count * kLongRunPeriodMs * 1000, 3600}, ""});
  if (journal.Finish().committed != count) std::abort();
}

std::int64_t LongRunSamples() {
  const char* wanted = std::getenv("QUINTALINE_BENCH_HISTORY_SAMPLES");
  return wanted ? std::atoll(wanted) : 10'000'000;
}

std::string CachedLongRun(std::int64_t count, bool& made_now) {
  const fs::path folder = QL_BENCH_CACHE;
  fs::create_directories(folder);
  const std::string path = (folder / ("history-" + std::to_string(count) + ".sqlite3")).string();
  // Written only once the run is whole: a benchmark killed while making it
  // leaves no stamp, and the next one makes it again.
  const std::string stamp = path + ".whole";
  made_now = !fs::exists(stamp);
  if (made_now) {
    fs::remove(stamp);
    RecordLongRun(path, count);
    std::ofstream(stamp) << count << '\n';
  }
  return path;
}

}  // namespace ql::bench
