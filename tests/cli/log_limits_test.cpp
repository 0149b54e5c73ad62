// log watching limits on a simulated meter: the alarms on stderr, one line
// each, and as events of the run in its journal; --stop-on-alarm ends and
// saves the run with an exit status of its own; a meter that stops sending
// raises the silence alarm; a bad bound or time is refused before the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/sqlite_probe.h"

namespace ql::test_support {
namespace {

// The exit status log gives when --stop-on-alarm ends a run; the tests expect it for a crossed
// limit and for silence, apart from 0 for a run that ends by itself and 2 for refused options.
constexpr int kStoppedByAlarm = 4;

class LogLimits : public JournalCliTest {
 protected:
  // Builds log's arguments for this meter and the fixture's journal, appends the test's own
  // options after them, and runs the program to its end.
  CliResult Log(const Simulator& meter, const std::vector<std::string>& more) {
    std::vector<std::string> args = LogArgs(meter, Journal());
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
  // "kind|detail" of the stored events past the run's start, in order.
  std::vector<std::string> Events() {
    // Leaving out the start event makes the limits-in-force event come first; the rows are not
    // filtered by run, so a test must leave only one run in the journal.
    std::vector<std::string> events =
        Rows(Journal(), "SELECT kind, detail FROM events WHERE kind <> 'start' ORDER BY seq");
    return events;
  }
};

TEST_F(LogLimits, AReadingPastALimitStopsTheRunWhichIsSavedAndStoredWithItsReading) {
  struct Case {
    std::vector<std::string> meter;
    std::vector<std::string> options;
    std::string told;  // the alarm's line on stderr, without the program's name
    std::string inForce;
  };
  // inForce is the whole limits-in-force detail: settings the options do not give appear with
  // their defaults, such as 1% hysteresis, delay 0 and 10 s of silence.
  const std::vector<Case> cases = {
      {{"--reading", "DC 12.93 V"}, {"--limit", "DCV<11.5", "--limit", "DCV>12.8"},
       "alarm raised: DCV above 12.8 V, reading 12.93 V",
       "DCVLow=11.5 DCVHigh=12.8 DCVHysteresis=1% DCVDelay=0 Silence=10s LineAlarm=1"},
      // A bound in millivolts judges a reading of the volt range.
      {{"--reading", "DC 11.20 V"}, {"--limit=DCV<11500m", "--delay", "1s"},
       "alarm raised: DCV below 11.5 V, reading 11.2 V",
       "DCVLow=11.5 DCVHysteresis=1% DCVDelay=1s Silence=10s LineAlarm=1"},
      // Over range is above every high limit.
      {{"--reading", "OHM 1.000 kOhm", "--overload-every", "1"}, {"--limit", "Ohm>4.7k"}, "alarm raised: Ohm above 4.7 kOhm, reading OVER",
       "OhmHigh=4.7k OhmHysteresis=1% OhmDelay=0 Silence=10s LineAlarm=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    // A fresh journal for each case, since Events() reads every run's events and an earlier case's
    // run would add its own.
    std::filesystem::remove(Journal());
    Simulator meter(c.meter);
    ASSERT_FALSE(meter.Pty().empty());
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--stop-on-alarm", "--save", PathOf("run.rdg")});
    const CliResult result = Log(meter, options);
    EXPECT_EQ(result.exitCode, kStoppedByAlarm) << result.err;
    EXPECT_EQ(result.err, "quintaline-cli log: " + c.told + "\n");
    const std::size_t printed = Lines(result.out).size();
    ASSERT_GE(printed, 1u);
    // Each printed line is a 68-byte record of the saved file: 3 printed lines make 204 bytes.
    EXPECT_EQ(ReadBytes(PathOf("run.rdg")).size(), printed * 68u);
    // The stored detail is the stderr text without its "alarm raised: " prefix, e.g. "DCV above
    // 12.8 V, reading 12.93 V".
    const std::string detail = c.told.substr(std::string("alarm raised: ").size());
    // Exactly three events: the limits, the one alarm that stopped the run, and a stop with an
    // empty detail.
    EXPECT_EQ(Events(), (std::vector<std::string>{"limits in force|" + c.inForce,
                                                  "alarm raised|" + detail, "stop|"}));
  }
}

TEST_F(LogLimits, ARunGoesOnThroughAnAlarmThatRisesAndClears) {
  // One second at 12.00 V, one at 12.93 V, in turn.
  Simulator meter({"--cycle", "DC 12.00 V;DC 12.93 V", "--hold", "20"});
  ASSERT_FALSE(meter.Pty().empty());
  const CliResult result = Log(meter, {"--limit", "DCV>12.8", "--seconds", "3"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::string raised = "quintaline-cli log: alarm raised: DCV above 12.8 V, reading 12.93 V\n";
  const std::string cleared = "quintaline-cli log: alarm cleared: DCV above 12.8 V, reading 12 V\n";
  const std::size_t first = result.err.find(raised);
  ASSERT_NE(first, std::string::npos) << result.err;
  // Searching from the raise's position checks that the clear came after it.
  EXPECT_NE(result.err.find(cleared, first), std::string::npos) << result.err;
  const std::vector<std::string> events = Events();
  // events[0] is the limits in force; over 3 s the alarm may rise again later, so only the first
  // raise and clear are checked.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[1], "alarm raised|DCV above 12.8 V, reading 12.93 V");
  EXPECT_EQ(events[2], "alarm cleared|DCV above 12.8 V, reading 12 V");
}

TEST_F(LogLimits, AMeterThatStopsSendingRaisesTheSilenceAlarm) {
  // One frame, then 7 s without any.
  Simulator meter({"--reading", "DC 12.00 V", "--gap-every", "1", "--gap-frames", "140"});
  ASSERT_FALSE(meter.Pty().empty());
  // 12.00 V never passes the 12.8 V bound, so the only alarm can be the 2 s silence, which comes
  // well before the 6 s end and stops the run.
  const CliResult result =
      Log(meter, {"--limit", "DCV>12.8", "--silence", "2s", "--stop-on-alarm", "--seconds", "6"});
  EXPECT_EQ(result.exitCode, kStoppedByAlarm) << result.err;
  EXPECT_EQ(result.err, "quintaline-cli log: alarm raised: meter silent for 2 s\n");
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1], "alarm raised|meter silent for 2 s");
}

TEST_F(LogLimits, BadEntriesOfSectionLimitsAreNamedOnceAndLeftOut) {
  { std::ofstream(PathOf("settings.ini")) << "[Limits]\nDCVLow=11.5\nDCVHigh=12x\nDCVDelay=soon\n"; }
  Simulator meter({"--reading", "DC 13.00 V"});
  ASSERT_FALSE(meter.Pty().empty());
  const CliResult result = Log(meter, {"--seconds", "1.5"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> told = Lines(result.err);
  // One line per bad entry and no alarm: with DCVHigh left out, 13.00 V passes only the 11.5 V low
  // bound.
  ASSERT_EQ(told.size(), 2u) << result.err;
  for (const char* key : {"DCVHigh", "DCVDelay"}) {
    const auto named = std::count_if(told.begin(), told.end(), [&](const std::string& line) {
      return line.find(key) != std::string::npos;
    });
    EXPECT_EQ(named, 1) << key << "\n" << result.err;
  }
  // DCVHigh is gone and DCVDelay falls back to its default of 0.
  EXPECT_EQ(Events().front(),
            "limits in force|DCVLow=11.5 DCVHysteresis=1% DCVDelay=0 Silence=10s LineAlarm=1");
}

TEST_F(LogLimits, ABadBoundOrTimeIsRefusedBeforeTheRun) {
  struct Case {
    std::vector<std::string> options;
    std::string problem;
  };
  // As in the cases above, "<" sets the low bound and ">" the high one, so DCV<12.8 with DCV>11.5
  // puts the low bound above the high one.
  const std::vector<Case> cases = {
      {{"--limit", "DCV<abc"}, "--limit: limit \"DCV<abc\""},
      {{"--limit", "Volts>3"}, "--limit: limit \"Volts>3\""},
      {{"--limit", "DCV=3"}, "--limit: limit \"DCV=3\""},
      {{"--limit", "DCV<12.8", "--limit", "DCV>11.5"}, "--limit: limits DCV<12.8 and DCV>11.5"},
      {{"--limit", "DCV<1", "--delay", "-1s"}, "--delay: "},
      {{"--limit", "DCV<1", "--delay", "soon"}, "--delay: "},
      {{"--limit", "DCV<1", "--silence", "0"}, "--silence must be a time above 0"},
      {{"--limit"}, "--limit needs a value"},
      {{"--stop-on-alarm"}, "--stop-on-alarm needs a limit"},
      {{"--delay", "2s"}, "--delay needs a limit"},
  };
  for (const Case& c : cases) {
    // The port does not exist, so a refusal must come before any port is opened; no "ComPort" text
    // and no journal file prove it.
    std::vector<std::string> args = {"log", "--port", PathOf("no-such-tty"), "--settings",
                                     PathOf("s.ini"), "--journal", Journal()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = RunCli(args);
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // rfind at position 0 checks that stderr begins with the program's name and the problem.
    EXPECT_EQ(result.err.rfind("quintaline-cli log: " + c.problem, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find("ComPort"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
}

}  // namespace
}  // namespace ql::test_support
