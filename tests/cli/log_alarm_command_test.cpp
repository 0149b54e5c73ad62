// log running alarm commands on a simulated meter: --on-alarm -- CMD ARG...
// and section [Limits]'s ...Command and ...Stop keys. The command learns
// the alarm from its environment, writes into no output of log's, never
// holds up the samples, is ended with its children after 10 s, and what
// became of it is a line on stderr and an event of the run.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"

namespace ql::test_support {
namespace {

using namespace std::chrono_literals;

// log exits with 4 when a limit's alarm stopped the run, as the tests below expect.
constexpr int kStoppedByAlarm = 4;
// This is the first stderr line each time the simulated 12.93 V rises above the 12.8 V limit.
const std::string kRaised = "quintaline-cli log: alarm raised: DCV above 12.8 V, reading 12.93 V\n";

// A process that is there and not a zombie (whatever reaps the orphans here).
bool Alive(int pid) {
  // Signal 0 only checks existence. ESRCH means the pid is gone; EPERM still counts as present.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself hold spaces or parentheses, so the last ')' is
  // used; the state letter comes two characters after it.
  const std::size_t paren = stat.rfind(')');
  // A zombie ('Z') counts as gone, and so does an unreadable stat file, which leaves the string
  // empty.
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

class LogAlarmCommand : public JournalCliTest {
 protected:
  std::vector<std::string> Args(const Simulator& meter, const std::vector<std::string>& more) {
    std::vector<std::string> args = LogArgs(meter, Journal());
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // "kind|detail" of the stored events past the run's start, in order.
  std::vector<std::string> Events() {
    // The start event is left out so the checks see only what happened during the run.
    return Rows(Journal(), "SELECT kind, detail FROM events WHERE kind <> 'start' ORDER BY seq");
  }
};

TEST_F(LogAlarmCommand, TheCommandLearnsTheAlarmAndTheRunWaitsForItBeforeItStops) {
  // 12.93 V is above the 12.8 V limit from the first sample, so the alarm rises at once.
  Simulator meter({"--reading", "DC 12.93 V"});
  ASSERT_FALSE(meter.Pty().empty());
  // It takes a while, writes on both its streams, and its words after --
  // are its own, options or not.
  const std::string script = "sleep 1; env > '" + PathOf("env") +
                             "'; echo from the command; echo \"$0\" >&2";
  // The "--limit" after the script becomes the shell's $0 and is not read as log's option, so the
  // command echoes it to stderr.
  const CliResult result = RunCli(Args(meter, {"--limit", "DCV>12.8", "--stop-on-alarm",
                                               "--on-alarm", "--", "sh", "-c", script, "--limit"}));
  EXPECT_EQ(result.exitCode, kStoppedByAlarm) << result.err;
  // The command's stderr line never appears in log's stderr, which holds just these two lines.
  EXPECT_EQ(result.err, kRaised + "quintaline-cli log: alarm command for DCV above 12.8 V: exit status 0\n");
  EXPECT_EQ(result.out.find("from the command"), std::string::npos) << result.out;

  std::map<std::string, std::string> told;  // the alarm's variables as the command saw them
  for (const std::string& line : Lines(ReadBytes(PathOf("env")))) {
    const std::size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    // A prefix test. QUINTALINE_JOURNAL is excluded because it may come from the test's own
    // environment rather than from the alarm.
    if (name.rfind("QUINTALINE_", 0) == 0 && name != "QUINTALINE_JOURNAL")
      told[name] = line.substr(eq + 1);
  }
  ASSERT_TRUE(told.count("QUINTALINE_TIME")) << ReadBytes(PathOf("env"));
  // Local time with milliseconds and a signed hour:minute offset.
  EXPECT_TRUE(std::regex_match(told["QUINTALINE_TIME"],
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                          "\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}")))
      << told["QUINTALINE_TIME"];
  // Only the time varies from run to run; with it removed, the rest must match exactly.
  told.erase("QUINTALINE_TIME");
  EXPECT_EQ(told, (std::map<std::string, std::string>{{"QUINTALINE_ALARM", "DCV above 12.8 V"},
                                                      {"QUINTALINE_LIMIT", "12.8"},
                                                      {"QUINTALINE_READING", "12.93"},
                                                      {"QUINTALINE_RUN", "1"},
                                                      {"QUINTALINE_UNIT", "V"}}));
  // Its outcome and output are the run's, before its stop.
  const std::vector<std::string> events = Events();
  ASSERT_GE(events.size(), 3u);
  // The command's event, holding its stdout and then its stderr, comes before stop. The run waited
  // the second the script sleeps before stopping.
  EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
            (std::vector<std::string>{"alarm raised|DCV above 12.8 V, reading 12.93 V",
                                      "alarm command|DCV above 12.8 V: exit status 0: from the command\n--limit",
                                      "stop|"}));
  // journal show tells them too, a command's further lines under its event.
  const CliResult show = RunCli({"journal", "--journal", Journal(), "show", "last"});
  // show prints the command's second output line indented by four spaces under its event.
  EXPECT_TRUE(std::regex_search(
      show.out, std::regex("\nevent  [-0-9T:.+]+  alarm raised: DCV above 12.8 V, reading 12.93 V\n"
                           "event  [-0-9T:.+]+  alarm command: DCV above 12.8 V: exit status 0: "
                           "from the command\n    --limit\n$")))
      << show.out;
}

TEST_F(LogAlarmCommand, AHangingCommandHoldsUpNoSampleAndIsEndedWithItsChildAfterTenSeconds) {
  Simulator meter({"--reading", "DC 12.93 V"});
  ASSERT_FALSE(meter.Pty().empty());
  const std::string pids = "'" + PathOf("pids") + "'";
  // The shell writes its own pid, starts a background sleep and writes that pid too, then sleeps.
  // With 13 s the run outlasts the 10 s limit.
  CliProcess log(Args(meter, {"--limit", "DCV>12.8", "--seconds", "13", "--on-alarm", "--", "sh",
                              "-c", "echo $$ > " + pids + "; sleep 60 & echo $! >> " + pids +
                                        "; sleep 60"}));
  // Both pids must be in the file before timing starts.
  ASSERT_TRUE(PollUntil([&] { return Lines(ReadBytes(PathOf("pids"))).size() == 2; }, 10s, 20ms));
  // Taken after the command started, so the time measured from here falls a little short of its
  // true age.
  const auto seen = std::chrono::steady_clock::now();
  const std::vector<std::string> written = Lines(ReadBytes(PathOf("pids")));
  // Gone within the 10 s and the second SIGKILL may wait, while the run goes on.
  for (const std::string& pid : written)
    EXPECT_TRUE(PollUntil([&] { return !Alive(std::stoi(pid)); }, 12s, 50ms)) << pid;
  // The command must not be ended early; 9 s allows for the slack of `seen`.
  EXPECT_GE(std::chrono::steady_clock::now() - seen, 9s);
  const CliResult result = log.Finish(0, 20s);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, kRaised + "quintaline-cli log: alarm command for DCV above 12.8 V: ended after 10 s\n");
  const std::vector<std::string> events = Events();
  EXPECT_NE(std::find(events.begin(), events.end(), "alarm command|DCV above 12.8 V: ended after 10 s"),
            events.end())
      << ::testing::PrintToString(events);
  // A sample every sampling period all along.
  const std::vector<std::string> ms = Rows(Journal(), "SELECT ms FROM samples ORDER BY id");
  // Thirteen seconds of sampling must yield at least 20 samples.
  ASSERT_GE(ms.size(), 20u);
  for (std::size_t i = 1; i < ms.size(); ++i)
    EXPECT_LE(std::stoll(ms[i]) - std::stoll(ms[i - 1]), 700) << "sample " << i;
}

TEST_F(LogAlarmCommand, SectionLimitsRunsItsCommandsAndStopsUnlessOnAlarmReplacesThem) {
  struct Case {
    const char* what;
    std::string section;
    std::vector<std::string> meter;
    std::vector<std::string> options;
    std::vector<std::string> made;     // files the commands made
    std::vector<std::string> not_made;
    int exit;
  };
  const std::string dir = PathOf("");
  // Respectively: a limit's Stop key ends the run with exit 4; the silence limit does the same for
  // a meter whose frames gap out longer than --silence 2s; --on-alarm replaces the section's
  // command, "dcv" is never made, and with no Stop key the run ends normally with 0.
  const std::vector<Case> cases = {
      {"a limit's command, its stop", "DCVHigh=12.8\nDCVCommand=touch " + dir + "dcv\nDCVStop=1\nDCVSound=1\n",
       {"--reading", "DC 12.93 V"}, {"--seconds", "10"}, {"dcv"}, {}, kStoppedByAlarm},
      {"the silent meter's", "DCVHigh=20\nSilenceCommand=touch " + dir + "silent\nSilenceStop=1\n",
       {"--reading", "DC 12.00 V", "--gap-every", "1", "--gap-frames", "140"},
       {"--silence", "2s", "--seconds", "6"}, {"silent"}, {}, kStoppedByAlarm},
      {"--on-alarm over the section's", "DCVHigh=12.8\nDCVCommand=touch " + dir + "dcv\n",
       {"--reading", "DC 12.93 V"}, {"--seconds", "2", "--on-alarm", "--", "touch", dir + "given"},
       {"given"}, {"dcv"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files and the journal left by the previous case are removed so made/not_made and Events see
    // only this case.
    for (const char* name : {"dcv", "silent", "given"}) std::filesystem::remove(PathOf(name));
    std::filesystem::remove(Journal());
    { std::ofstream(PathOf("settings.ini")) << "[Limits]\n" << c.section; }
    Simulator meter(c.meter);
    ASSERT_FALSE(meter.Pty().empty());
    const CliResult result = RunCli(Args(meter, c.options));
    EXPECT_EQ(result.exitCode, c.exit) << result.err;
    for (const std::string& name : c.made) EXPECT_TRUE(std::filesystem::exists(PathOf(name))) << name;
    for (const std::string& name : c.not_made) EXPECT_FALSE(std::filesystem::exists(PathOf(name))) << name;
    const std::vector<std::string> events = Events();
    // Each case runs exactly one alarm command.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("alarm command|", 0) == 0; }),
              1)
        << ::testing::PrintToString(events);
  }
}

TEST_F(LogAlarmCommand, ACommandThatCannotStartIsToldAndTheRunGoesOn) {
  // One second at 12.00 V, one at 12.93 V, in turn: the alarm rises twice.
  Simulator meter({"--cycle", "DC 12.00 V;DC 12.93 V", "--hold", "20"});
  ASSERT_FALSE(meter.Pty().empty());
  const CliResult result = RunCli(Args(
      meter, {"--limit", "DCV>12.8", "--seconds", "4.5", "--on-alarm", "--", "ql-no-such-program"}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string told =
      "quintaline-cli log: alarm command for DCV above 12.8 V: could not be started: "
      "ql-no-such-program: No such file or directory";
  const std::vector<std::string> lines = Lines(result.err);
  // The raised line, without its newline, must appear at least twice on stderr.
  EXPECT_GE(std::count(lines.begin(), lines.end(), kRaised.substr(0, kRaised.size() - 1)), 2)
      << result.err;
  // The could-not-start line must appear only once, though the alarm rose at least twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1) << result.err;
}

TEST_F(LogAlarmCommand, AMisplacedOrEmptyCommandIsAUsageError) {
  struct Case {
    std::vector<std::string> options;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"--limit", "DCV>1", "--"}, "-- needs --on-alarm before it"},
      {{"--limit", "DCV>1", "--", "true"}, "-- needs --on-alarm before it"},
      {{"--limit", "DCV>1", "--on-alarm"}, "--on-alarm needs a command after --"},
      {{"--limit", "DCV>1", "--on-alarm", "--"}, "--on-alarm needs a command after --"},
      {{"--on-alarm", "--", "true"}, "--on-alarm needs a limit"},
      {{"--limit", "DCV>1", "--on-alarm=true", "--", "true"}, "--on-alarm takes no value"},
  };
  for (const Case& c : cases) {
    // The port does not exist, so a check that passed the options would fail later with a
    // different error; each case must be refused first.
    std::vector<std::string> args = {"log", "--port", PathOf("no-such-tty"), "--settings",
                                     PathOf("s.ini"), "--journal", Journal()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = RunCli(args);
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // A prefix test: stderr begins with the expected problem.
    EXPECT_EQ(result.err.rfind("quintaline-cli log: " + c.problem, 0), 0u) << result.err;
    // A refused command line creates no journal.
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
  // Other subcommands take no --.
  const CliResult other = RunCli({"export", "--", "x"});
  EXPECT_EQ(other.exitCode, 2) << other.err;
  EXPECT_NE(other.err.find("unknown option --"), std::string::npos) << other.err;
}

}  // namespace
}  // namespace ql::test_support
