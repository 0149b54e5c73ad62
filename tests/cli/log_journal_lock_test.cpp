// log while another connection holds the journal's write lock, as the
// sqlite3 shell does after BEGIN IMMEDIATE: the run never waits for it and
// every printed sample ends in the journal once and in order, through the
// spill file beside it, whether the lock frees mid-run, only after log has
// ended (the next recording program merges the spill), or after log was
// killed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "base/list_line.h"
#include "cli/cli_fixture.h"
#include "support/sqlite_probe.h"

namespace ql::test_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A line log printed and when the test read it.
struct Printed {
  std::string line;
  Clock::time_point at;
};

std::vector<std::string> TextOf(const std::vector<Printed>& printed) {
  std::vector<std::string> lines;
  for (const Printed& p : printed) lines.push_back(p.line);
  return lines;
}

// Printed lines cut into parts where the function's label changes.
std::vector<std::vector<std::string>> PartsOf(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> parts;
  std::string label;
  for (const std::string& line : lines) {
    const std::string lineLabel(list_line::Text(line, list_line::kName));
    if (parts.empty() || lineLabel != label) parts.emplace_back();
    label = lineLabel;
    parts.back().push_back(line);
  }
  return parts;
}

std::vector<std::string> Joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// One line of `journal list`.
struct Listed {
  long long samples = -1;
  std::string state;
  long long pending = -1;  // samples in a spill file; -1: none
};

std::vector<Listed> ListedRuns(const std::string& out) {
  static const std::regex line(R"(\d+  \S+  \S+  (\d+) samples  \d+ parts  (\w+))"
                               R"((?:, (\d+) samples pending in a spill file.*)?)");
  std::vector<Listed> runs;
  for (const std::string& text : Lines(out)) {
    std::smatch m;
    if (!std::regex_match(text, m, line)) {
      ADD_FAILURE() << "not a run: " << text;
      continue;
    }
    runs.push_back({std::stoll(m[1]), m[2], m[3].matched ? std::stoll(m[3]) : -1});
  }
  return runs;
}

class LogJournalLock : public JournalCliTest {
 protected:
  std::unique_ptr<CliProcess> StartLog(const Simulator& meter, std::vector<std::string> extra) {
    std::vector<std::string> args = LogArgs(meter, Journal());
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<CliProcess>(args);
  }

  // Reads lines until there are `count`; a line that does not come within
  // a few seconds fails the test.
  static void ReadUntil(CliProcess& log, std::vector<Printed>& printed, std::size_t count) {
    while (printed.size() < count) {
      std::string line = log.ReadLine(5s);
      ASSERT_FALSE(line.empty()) << "no line after " << printed.size();
      printed.push_back({std::move(line), Clock::now()});
    }
  }
  // Reads the lines that come until `until`.
  static void ReadTill(CliProcess& log, std::vector<Printed>& printed, Clock::time_point until) {
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
      std::string line =
          log.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
      if (!line.empty()) printed.push_back({std::move(line), Clock::now()});
    }
  }

  // The spill files beside the journal.
  std::vector<std::string> Spills() const {
    std::vector<std::string> spills;
    for (const std::string& name : Entries()) {
      if (name.starts_with("journal.sqlite3.spill-")) spills.push_back(PathOf(name));
    }
    return spills;
  }

  // `journal show RUN`: each part's list lines, in order.
  std::vector<std::vector<std::string>> ShownParts(const std::string& run) {
    const CliResult show = RunCli({"journal", "--journal", Journal(), "show", run});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    std::vector<std::vector<std::string>> parts;
    for (const std::string& line : Lines(show.out)) {
      if (line.starts_with("#")) {
        parts.emplace_back();
      } else if (line.starts_with("mark ") || line.starts_with("event  ")) {
        break;  // the run's marks and events follow its parts
      } else if (!parts.empty()) {
        parts.back().push_back(line);
      }
    }
    return parts;
  }

  std::vector<Listed> List() {
    const CliResult list = RunCli({"journal", "--journal", Journal(), "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    return ListedRuns(list.out);
  }

  // The next recording program: a short run that merges what others left.
  void RecordAgain(const Simulator& meter) {
    auto next = StartLog(meter, {"--samples", "2"});
    const CliResult result = next->Finish(0, 15s);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
};

struct Meter {
  const char* name;
  std::vector<std::string> sequence;
  std::size_t minParts;
};
void PrintTo(const Meter& meter, std::ostream* out) { *out << meter.name; }

class LockedMidRun : public LogJournalLock, public ::testing::WithParamInterface<Meter> {};

// The lock is held for 5 s, from the 4th printed line on: log goes on
// printing at its pace, the samples of those 5 s go to the spill, and the
// spill is merged once the lock frees.
TEST_P(LockedMidRun, NothingWaitsAndEveryPrintedSampleIsStoredOnceInOrder) {
  Simulator meter(GetParam().sequence);
  ASSERT_FALSE(meter.Pty().empty());
  auto log = StartLog(meter, {"--samples", "24"});
  std::vector<Printed> printed;
  ReadUntil(*log, printed, 4);
  {
    LockHolder lock(Journal());
    ASSERT_TRUE(lock.Held()) << lock.Error();
    ReadTill(*log, printed, Clock::now() + 5s);
    EXPECT_EQ(Spills().size(), 1u) << "the samples of the locked time wait in a spill file";
  }
  ReadUntil(*log, printed, 24);
  const CliResult result = log->Finish(0, 10s);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");

  // A meter read every 500 ms: a line late by more than half a second
  // waited for the journal.
  for (std::size_t i = 1; i < printed.size(); ++i) {
    EXPECT_LE(printed[i].at - printed[i - 1].at, 1000ms) << "before line " << i + 1;
  }
  const std::vector<std::vector<std::string>> parts = PartsOf(TextOf(printed));
  EXPECT_EQ(ShownParts("1"), parts);
  EXPECT_GE(parts.size(), GetParam().minParts);
  EXPECT_EQ(Spills(), std::vector<std::string>{});

  EXPECT_EQ(Rows(Journal(), "SELECT state, end_us IS NOT NULL FROM runs"),
            std::vector<std::string>{"finished|1"});
  const auto events = Rows(Journal(), "SELECT kind FROM events WHERE run_id=1 ORDER BY seq");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "stop");
  EXPECT_EQ(std::count(events.begin(), events.end(), "stop"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Meters, LockedMidRun,
    ::testing::Values(Meter{"steady", {"--reading", "DC 12.34 V"}, 1},
                      // Each function for 2 s (40 frames at 20 a second): a new
                      // part every 5 samples, two of them begun while locked.
                      Meter{"changing", {"--cycle", "DC 12.34 V;AC 1.234 V", "--hold", "40"}, 4}),
    [](const ::testing::TestParamInfo<Meter>& meter) { return std::string(meter.param.name); });

TEST_F(LogJournalLock, LockedPastTheEndLeavesASpillTheNextRecordingProgramMerges) {
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  auto log = StartLog(meter, {"--samples", "8"});
  std::vector<Printed> printed;
  ReadUntil(*log, printed, 3);
  LockHolder lock(Journal());
  ASSERT_TRUE(lock.Held()) << lock.Error();
  ReadUntil(*log, printed, 7);
  const CliResult result = log->Finish(0, 20s);
  // The last sample, then at most 5 s of waiting for the journal.
  const auto ended = Clock::now() - printed.back().at;
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_LE(ended, 8s);
  EXPECT_GE(ended, 4500ms) << "log gave up the locked journal without waiting";
  for (const std::string& line : Lines(result.out)) printed.push_back({line, Clock::now()});
  ASSERT_EQ(printed.size(), 8u) << result.out;

  const std::vector<std::string> spills = Spills();
  ASSERT_EQ(spills.size(), 1u);
  EXPECT_NE(result.err.find("stayed locked"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(spills[0]), std::string::npos) << result.err;
  lock.Release();

  // Read commands tell of the spill and change nothing, though the journal
  // is free.
  const std::string spillBytes = ReadBytes(spills[0]);
  const std::string journalBytes = ReadBytes(Journal()) + ReadBytes(Journal() + "-wal");
  const std::vector<Listed> runs = List();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].state, "unfinished");
  ASSERT_GT(runs[0].pending, 0);
  EXPECT_EQ(runs[0].samples + runs[0].pending, 8);
  EXPECT_NE(result.err.find(std::to_string(runs[0].pending) + " samples wait in"),
            std::string::npos)
      << result.err;
  const std::vector<std::string> lines = TextOf(printed);
  EXPECT_EQ(Joined(ShownParts("1")),
            std::vector<std::string>(lines.begin(), lines.begin() + runs[0].samples));
  EXPECT_EQ(Spills(), spills);
  EXPECT_EQ(ReadBytes(spills[0]), spillBytes);
  EXPECT_EQ(ReadBytes(Journal()) + ReadBytes(Journal() + "-wal"), journalBytes);

  RecordAgain(meter);
  EXPECT_EQ(Spills(), std::vector<std::string>{});
  const std::vector<Listed> after = List();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1].state, "finished");
  EXPECT_EQ(after[1].pending, -1);
  EXPECT_EQ(ShownParts("1"), PartsOf(TextOf(printed)));
  EXPECT_EQ(Rows(Journal(), "SELECT kind FROM events WHERE run_id=1 ORDER BY seq").back(), "stop");
}

TEST_F(LogJournalLock, KilledWhileLockedItsSpillIsMergedByTheNextRecordingProgram) {
  Simulator meter({"--reading", "DC 12.34 V"});
  ASSERT_FALSE(meter.Pty().empty());
  auto log = StartLog(meter, {});
  std::vector<Printed> printed;
  ReadUntil(*log, printed, 3);
  {
    LockHolder lock(Journal());
    ASSERT_TRUE(lock.Held()) << lock.Error();
    ReadUntil(*log, printed, 8);
    log->Finish(SIGKILL, 5s);
  }
  ASSERT_EQ(Spills().size(), 1u);
  std::vector<Listed> runs = List();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].state, "unfinished");
  EXPECT_GE(runs[0].pending, 5);

  RecordAgain(meter);
  EXPECT_EQ(Spills(), std::vector<std::string>{});
  runs = List();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].state, "unfinished");
  EXPECT_EQ(runs[1].pending, -1);
  // Each printed line was settled before it was printed; one more may have
  // been settled before the kill landed.
  const std::vector<std::string> stored = Joined(ShownParts("1"));
  ASSERT_GE(stored.size(), printed.size());
  ASSERT_LE(stored.size(), printed.size() + 1);
  EXPECT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 8), TextOf(printed));
}

}  // namespace
}  // namespace ql::test_support
