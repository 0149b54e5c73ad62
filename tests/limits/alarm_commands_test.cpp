// The alarms' commands run as real child processes: what they learn of the
// alarm, what they write, how they end, one at a time per alarm, and that a
// command ended for its time leaves nothing of its process group behind.
// A short time limit keeps the tests quick.

#include "limits/alarm_commands.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "limits/alarm_environment.h"
#include "support/poll_until.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace ql::limits {
namespace {

using namespace std::chrono_literals;
using test_support::PollUntil;
using test_support::ReadBytes;

// The first option is the time a command may run; it shows in the news as "ended after 0.3 s".
constexpr AlarmCommands::Options kQuick{300ms, 200ms};
// A fixed raise time, so the QUINTALINE_TIME expected in the environment test is the same in every
// case.
constexpr WallTime kRaisedAt{1'700'000'000'250'000, 3600};

// By default this builds a raise of a high limit 12.8 with reading 12.93, not over range. With
// kDcvHigh its name reads "DCV above 12.8 V".
AlarmEvent Raise(AlarmId alarm, std::optional<double> reading = 12.93, double limit = 12.8,
                 bool over = false) {
  return {AlarmChange::kRaised, alarm, reading, over, limit, kRaisedAt};
}

// Both alarms use quantity index 0, which the expected texts name DCV; they differ only in kind.
const AlarmId kDcvHigh{AlarmKind::kHigh, 0};
const AlarmId kDcvLow{AlarmKind::kLow, 0};

// Runs the script through sh -c, so cases can use redirection, $$, $!, traps and background jobs.
std::vector<std::string> Sh(const std::string& script) { return {"sh", "-c", script}; }

// Splits on newlines. A final newline gives no empty last element, so an empty file gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A process that is there and not a zombie (whatever reaps the orphans here).
bool Alive(pid_t pid) {
  // ESRCH means no such process. Any other failure, such as a permission error, falls through to
  // the /proc check.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the last ')' and a space, because the command name in parentheses can
  // itself contain ')'. A missing stat file reads as empty and counts as not alive.
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

class AlarmCommandsTest : public test_support::TempDirTest {
 protected:
  // Takes news until `count` came or a deadline passed.
  std::vector<AlarmCommandNews> NewsUntil(AlarmCommands& commands, std::size_t count) {
    std::vector<AlarmCommandNews> all;
    PollUntil(
        [&] {
          for (AlarmCommandNews& news : commands.TakeNews()) all.push_back(std::move(news));
          return all.size() >= count;
        },
        5000ms, 10ms);
    return all;
  }
  // Single quotes keep a temp path with spaces as one shell word.
  std::string Quoted(const std::string& name) { return "'" + PathOf(name) + "'"; }
};

TEST_F(AlarmCommandsTest, TheCommandLearnsTheAlarmFromItsEnvironment) {
  struct Case {
    const char* what;
    AlarmEvent event;
    std::string run;
    std::vector<std::string> expected;  // QUINTALINE_* as env writes them, sorted
  };
  const std::vector<Case> cases = {
      {"a high limit", Raise(kDcvHigh), "7",
       {"QUINTALINE_ALARM=DCV above 12.8 V", "QUINTALINE_LIMIT=12.8", "QUINTALINE_READING=12.93",
        "QUINTALINE_RUN=7", "QUINTALINE_TIME=2023-11-14T23:13:20.250+01:00", "QUINTALINE_UNIT=V"}},
      {"over range, a unit beyond ASCII, no journal",
       Raise({AlarmKind::kHigh, 7}, std::nullopt, 250, true), "",
       {"QUINTALINE_ALARM=Temp above 250 \xC2\xB0""C", "QUINTALINE_LIMIT=250",
        "QUINTALINE_READING=OVER", "QUINTALINE_RUN=", "QUINTALINE_TIME=2023-11-14T23:13:20.250+01:00",
        "QUINTALINE_UNIT=\xC2\xB0""C"}},
      {"a silent meter", Raise({AlarmKind::kSilent, 0}, std::nullopt, 10), "3",
       {"QUINTALINE_ALARM=meter silent for 10 s", "QUINTALINE_LIMIT=10", "QUINTALINE_READING=",
        "QUINTALINE_RUN=3", "QUINTALINE_TIME=2023-11-14T23:13:20.250+01:00", "QUINTALINE_UNIT=s"}},
      {"a lost line", Raise({AlarmKind::kLineLost, 0}, std::nullopt, 0), "3",
       {"QUINTALINE_ALARM=line lost", "QUINTALINE_LIMIT=", "QUINTALINE_READING=",
        "QUINTALINE_RUN=3", "QUINTALINE_TIME=2023-11-14T23:13:20.250+01:00", "QUINTALINE_UNIT="}},
      {"ten digits, no more", Raise({AlarmKind::kLow, 4}, 1.0 / 3.0, 4700), "12",
       {"QUINTALINE_ALARM=Ohm below 4.7 kOhm", "QUINTALINE_LIMIT=4700",
        "QUINTALINE_READING=0.3333333333", "QUINTALINE_RUN=12",
        "QUINTALINE_TIME=2023-11-14T23:13:20.250+01:00", "QUINTALINE_UNIT=Ohm"}},
  };
  // A variable of the same name in the program's environment is replaced;
  // the rest of it is passed on.
  const test_support::ScopedEnvironment env(
      {{"QUINTALINE_ALARM", "from the shell"}, {"QL_PASSED_ON", "yes"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the old file stops a command that failed to write from passing on a previous case's
    // output.
    std::filesystem::remove(PathOf("env"));
    AlarmCommands commands(kQuick);
    commands.Raised(c.event, Sh("env > " + Quoted("env")), c.run);
    // After Finish the command's news is already there, so it is taken without polling.
    commands.Finish();
    const std::vector<AlarmCommandNews> news = commands.TakeNews();
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].how, "exit status 0");
    EXPECT_FALSE(news[0].failed);
    std::vector<std::string> ours;
    bool passed_on = false;
    for (const std::string& line : Lines(ReadBytes(PathOf("env")))) {
      // rfind at position 0 is a prefix test: it keeps only the variables starting with
      // QUINTALINE_.
      if (line.rfind("QUINTALINE_", 0) == 0) ours.push_back(line);
      passed_on = passed_on || line == "QL_PASSED_ON=yes";
    }
    // env prints variables in no fixed order, so both lists are compared sorted.
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, c.expected);
    EXPECT_TRUE(passed_on);
  }
}

TEST_F(AlarmCommandsTest, EachEndIsToldWithTheOutputOfBothStreams) {
  { std::ofstream(PathOf("plain.txt")) << "not a program\n"; }
  struct Case {
    std::vector<std::string> command;
    std::string how;
    std::string output;
    bool failed;
  };
  const std::vector<Case> cases = {
      // stdin is /dev/null: cat ends at once instead of waiting on ours.
      {Sh("cat; echo out; echo err >&2"), "exit status 0", "out\nerr", false},
      {Sh("echo nearly; exit 3"), "exit status 3", "nearly", true},
      {Sh("kill -9 $$"), "killed by signal 9 (SIGKILL)", "", true},
      {Sh("sleep 60"), "ended after 0.3 s", "", true},
      // Latin-1 output comes back as UTF-8.
      {Sh("printf '\\265A\\n\\n'"), "exit status 0", "\xC2\xB5" "A", false},
      {{"ql-no-such-program", "x"},
       "could not be started: ql-no-such-program: No such file or directory", "", true},
      {{PathOf("plain.txt")},
       "could not be started: " + PathOf("plain.txt") + ": Permission denied", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    AlarmCommands commands(kQuick);
    commands.Raised(Raise(kDcvHigh), c.command, "1");
    const std::vector<AlarmCommandNews> news = NewsUntil(commands, 1);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].alarm, "DCV above 12.8 V");
    EXPECT_EQ(news[0].how, c.how);
    EXPECT_EQ(news[0].output, c.output);
    EXPECT_EQ(news[0].failed, c.failed);
    // Detail adds ": output" only when there is output, so the killed and timed-out cases end at
    // how.
    EXPECT_EQ(news[0].Detail(),
              "DCV above 12.8 V: " + c.how + (c.output.empty() ? "" : ": " + c.output));
  }
}

TEST_F(AlarmCommandsTest, OutputPastTheLimitIsReadAndDroppedWithANote) {
  // One byte short of the limit: this is what survives when the cut would fall inside a two-byte
  // character.
  const std::string kept(kAlarmOutputKept - 1, 'x');
  struct Case {
    const char* what;
    std::string script;
    std::string output;
  };
  // "just the limit" writes 4096 bytes and expects kAlarmOutputKept bytes with no note, so these
  // cases depend on that constant being 4096.
  const std::vector<Case> cases = {
      // Far more than a pipe holds: unread, the command would block until killed.
      {"a flood", "head -c 1000000 /dev/zero | tr '\\0' x", std::string(kAlarmOutputKept, 'x') + " (cut)"},
      // The cut falls inside the two bytes of a UTF-8 character.
      {"a character cut", "printf '%4095s\\303\\251 more' '' | tr ' ' x", kept + " (cut)"},
      {"just the limit", "head -c 4096 /dev/zero | tr '\\0' x", std::string(kAlarmOutputKept, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 5 s time limit, so large output is read in full instead of the command being ended for its
    // time.
    AlarmCommands commands(AlarmCommands::Options{5s, 200ms});
    commands.Raised(Raise(kDcvHigh), Sh(c.script), "");
    const std::vector<AlarmCommandNews> news = NewsUntil(commands, 1);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].how, "exit status 0");
    EXPECT_EQ(news[0].output, c.output);
  }
}

TEST_F(AlarmCommandsTest, ACommandPastItsTimeIsEndedWithItsWholeProcessGroup) {
  struct Case {
    const char* what;
    std::string script;  // writes the pids to end into "pids"
  };
  // The script writes each pid that must end to this file, one per line.
  const std::string pids = Quoted("pids");
  const std::vector<Case> cases = {
      {"a child waiting on a background one", "echo $$ > " + pids + "; sleep 60 & echo $! >> " + pids + "; sleep 60"},
      {"deaf to SIGTERM", "trap '' TERM; echo $$ > " + pids + "; sleep 60 & echo $! >> " + pids + "; wait"},
      // Its own process ends at once; the child it left is the command still.
      {"a child left behind with its output elsewhere",
       "sleep 60 > /dev/null 2>&1 & echo $! > " + pids},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(PathOf("pids"));
    const auto start = std::chrono::steady_clock::now();
    {
      AlarmCommands commands(kQuick);
      commands.Raised(Raise(kDcvHigh), Sh(c.script), "");
      // Waits until the script has written its pids, so Finish ends a command that actually
      // started its children.
      ASSERT_TRUE(PollUntil([&] { return ReadBytes(PathOf("pids")).size() > 0; }, 5000ms, 10ms));
      // Finishing waits for the command's time, then ends it.
      commands.Finish();
      const std::vector<AlarmCommandNews> news = commands.TakeNews();
      ASSERT_EQ(news.size(), 1u);
      // The third case's shell exits at once, yet the news reports the timeout. Its background
      // child still counts as the command.
      EXPECT_EQ(news[0].how, "ended after 0.3 s");
      EXPECT_TRUE(news[0].failed);
    }
    // At least the full 300 ms time limit must have passed, because Finish waits for it before
    // ending the command.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    const std::vector<std::string> written = Lines(ReadBytes(PathOf("pids")));
    ASSERT_FALSE(written.empty());
    for (const std::string& pid : written) {
      // Every written pid must be gone within 2 s. That includes the shell that ignores SIGTERM,
      // so ending the group cannot rely on SIGTERM alone.
      EXPECT_TRUE(PollUntil([&] { return !Alive(std::stoi(pid)); }, 2000ms, 10ms)) << pid;
    }
  }
}

TEST_F(AlarmCommandsTest, AnAlarmRunsOneCommandAtATimeAndTellsARaiseItSkippedOnce) {
  // Each run notes its start, then waits for "go".
  const std::vector<std::string> command =
      Sh("echo \"$QUINTALINE_ALARM\" >> " + Quoted("starts") + "; while [ ! -e " + Quoted("go") +
         " ]; do sleep 0.02; done");
  // A 10 s limit, so nothing here is ended for its time.
  AlarmCommands commands(AlarmCommands::Options{10s, 200ms});
  // Clears and acknowledgements run nothing.
  for (const AlarmChange change : {AlarmChange::kCleared, AlarmChange::kAcknowledged}) {
    AlarmEvent event = Raise(kDcvHigh);
    event.change = change;
    commands.Raised(event, command, "");
  }
  // Three raises of the same alarm: the first starts the command and the other two are skipped.
  // The test expects the skip to produce a single news item, not two.
  for (int i = 0; i < 3; ++i) commands.Raised(Raise(kDcvHigh), command, "");
  // Another alarm's command runs beside it.
  commands.Raised(Raise(kDcvLow, 11.2, 11.5), command, "");
  // The only news before "go" exists must be the skip notice, since neither command can end yet.
  const std::vector<AlarmCommandNews> busy = NewsUntil(commands, 1);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0].Text(), "DCV above 12.8 V: still running; not started again");
  // Exactly two starts: one for the high alarm and one for the low alarm, which is allowed to run
  // beside it.
  ASSERT_TRUE(PollUntil([&] { return Lines(ReadBytes(PathOf("starts"))).size() == 2; }, 5000ms, 10ms));
  { std::ofstream(PathOf("go")) << ""; }
  std::vector<AlarmCommandNews> ended = NewsUntil(commands, 2);
  ASSERT_EQ(ended.size(), 2u);
  std::vector<std::string> texts = {ended[0].Text(), ended[1].Text()};
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"DCV above 12.8 V: exit status 0",
                                             "DCV below 11.5 V: exit status 0"}));
  std::vector<std::string> starts = Lines(ReadBytes(PathOf("starts")));
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(starts, (std::vector<std::string>{"DCV above 12.8 V", "DCV below 11.5 V"}));
  // Once it ended, the next raise runs it again.
  commands.Raised(Raise(kDcvHigh), command, "");
  EXPECT_EQ(NewsUntil(commands, 1).at(0).Text(), "DCV above 12.8 V: exit status 0");
  EXPECT_EQ(Lines(ReadBytes(PathOf("starts"))).size(), 3u);
}

TEST_F(AlarmCommandsTest, ACommandThatCannotStartIsToldOncePerAlarmUntilOneStarts) {
  AlarmCommands commands(kQuick);
  const std::vector<std::string> missing = {"ql-no-such-program"};
  const std::string cannot = ": could not be started: ql-no-such-program: No such file or directory";
  const auto texts = [&](std::size_t count) {
    std::vector<std::string> all;
    for (const AlarmCommandNews& news : NewsUntil(commands, count)) all.push_back(news.Text());
    std::sort(all.begin(), all.end());
    return all;
  };
  // Three failed starts per alarm produce one "could not be started" news item per alarm.
  for (int i = 0; i < 3; ++i) {
    commands.Raised(Raise(kDcvHigh), missing, "");
    commands.Raised(Raise(kDcvLow, 11.2, 11.5), missing, "");
  }
  // A successful start for the high alarm resets its one-time notice.
  commands.Raised(Raise(kDcvHigh), {"true"}, "");
  EXPECT_EQ(texts(3), (std::vector<std::string>{"DCV above 12.8 V" + cannot,
                                                "DCV above 12.8 V: exit status 0",
                                                "DCV below 11.5 V" + cannot}));
  // After a command of the alarm started, its next failure is news again.
  commands.Raised(Raise(kDcvHigh), missing, "");
  commands.Raised(Raise(kDcvLow, 11.2, 11.5), missing, "");
  commands.Finish();
  EXPECT_EQ(texts(1), (std::vector<std::string>{"DCV above 12.8 V" + cannot}));
}

}  // namespace
}  // namespace ql::limits
