// quintaline-cli mark: a mark from another shell into the run `log` is
// recording (the run keeps every sample and event of its own and goes on),
// or into a named run that has ended; and what it refuses.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/sqlite_probe.h"

namespace ql::test_support {
namespace {

using namespace std::chrono_literals;

class MarkCommand : public JournalCliTest {
 protected:
  // Reads `count` more lines of `log`'s stdout into `printed`.
  static void ReadLines(CliProcess& log, std::vector<std::string>& printed, std::size_t count) {
    for (const std::size_t until = printed.size() + count; printed.size() < until;) {
      std::string line = log.ReadLine(10s);
      ASSERT_FALSE(line.empty()) << "no line after " << printed.size();
      printed.push_back(std::move(line));
    }
  }

  std::vector<std::string> MarksShown(const std::string& run) {
    const CliResult show = RunCli({"journal", "--journal", Journal(), "show", run});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    std::vector<std::string> marks;
    for (const std::string& line : Lines(show.out)) {
      if (line.starts_with("mark ")) marks.push_back(line);
    }
    return marks;
  }
};

TEST_F(MarkCommand, IntoTheLiveRunOfAnotherProcessWhichGoesOnWhole) {
  Simulator meter({"--reading", "DC 1.234 V"});
  ASSERT_FALSE(meter.Pty().empty());
  CliProcess log(LogArgs(meter, Journal()));
  std::vector<std::string> printed;
  ReadLines(log, printed, 3);  // settled: the run is in the journal

  const CliResult first = RunCli({"mark", "--journal", Journal(), "changed the load"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, "mark 1 added to run 1\n");
  EXPECT_EQ(first.err, "");
  ReadLines(log, printed, 3);  // it records on
  const CliResult second = RunCli({"mark", "--journal", Journal(), "1", "opened the oven"});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "mark 2 added to run 1\n");
  ReadLines(log, printed, 2);

  const CliResult ended = log.Finish(SIGINT, 15s);
  ASSERT_EQ(ended.exitCode, 0) << ended.err;  // not 3: the journal missed nothing
  for (const std::string& line : Lines(ended.out)) printed.push_back(line);

  // Every sample printed is stored; the events are the run's own, numbered
  // without a gap, from its start to its stop.
  EXPECT_EQ(Query(Journal(), "SELECT count(*) FROM samples"),
            static_cast<std::int64_t>(printed.size()));
  const std::vector<std::string> events =
      Rows(Journal(), "SELECT seq, kind FROM events WHERE run_id = 1 ORDER BY seq");
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "1|start");
  EXPECT_EQ(events.back(), std::to_string(events.size()) + "|stop");
  EXPECT_EQ(Query(Journal(), "SELECT count(*) FROM events WHERE kind LIKE '%mark%'"), 0);

  const std::vector<std::string> marks = MarksShown("1");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_TRUE(marks[0].starts_with("mark 1  ")) << marks[0];
  EXPECT_TRUE(marks[0].ends_with("  changed the load")) << marks[0];
  EXPECT_TRUE(marks[1].ends_with("  opened the oven")) << marks[1];
}

TEST_F(MarkCommand, RefusalsAndAnEndedRunNamed) {
  {
    Simulator meter({"--reading", "DC 1.234 V"});
    const CliResult logged = RunCli([&] {
      std::vector<std::string> args = LogArgs(meter, Journal());
      args.insert(args.end(), {"--samples", "2"});
      return args;
    }());
    ASSERT_EQ(logged.exitCode, 0) << logged.err;
  }
  struct Case {
    std::vector<std::string> args;  // after "mark --journal JOURNAL"
    int exitCode;
    std::string said;  // on stdout when it worked, else on stderr
  };
  const Case cases[] = {
      {{"checked"},
       1,
       "quintaline-cli mark: no run is being recorded in " + Journal() +
           "; name a RUN to mark an ended one\n"},
      {{"7", "checked"}, 1, "quintaline-cli mark: no run 7 in the journal\n"},
      {{"1", " "}, 1, "quintaline-cli mark: a mark needs a text\n"},
      {{}, 2, "TEXT is needed"},
      {{"1", "two", "three"}, 2, "unexpected three"},
      {{"run1", "checked"}, 2, "RUN is a run's id (a whole number) or last"},
      {{"last", "checked the range"}, 0, "mark 1 added to run 1\n"},
      {{"1", "and again"}, 0, "mark 2 added to run 1\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"mark", "--journal", Journal()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult result = RunCli(args);
    SCOPED_TRACE(c.said);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(result.out, c.said);
    } else if (c.exitCode == 1) {
      EXPECT_EQ(result.err, c.said);
    } else {
      EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("quintaline-cli mark [--journal PATH] [RUN] TEXT"),
                std::string::npos);
    }
  }
  EXPECT_EQ(MarksShown("1").size(), 2u);

  // No journal: none is made.
  const std::string missing = PathOf("none.sqlite3");
  const CliResult none = RunCli({"mark", "--journal", missing, "x"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.err, "quintaline-cli mark: there is no journal at " + missing + "\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
  const CliResult folder = RunCli({"mark", "--journal", PathOf(""), "x"});
  EXPECT_EQ(folder.exitCode, 2) << folder.err;
}

}  // namespace
}  // namespace ql::test_support
