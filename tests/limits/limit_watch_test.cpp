// The watch on a run: each case is the limits as the settings file writes
// them, a script of what the run does (samples every 500 ms, clock moves,
// line and run events) and the alarms told, with their reading and time.

#include "limits/limit_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "run/memory_profile_store.h"
#include "support/fake_pace_clock.h"

namespace ql::limits {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kPeriod{500};

const PartInfo kVolts{"DCV", "Vdc", "39.99", "V", 1.0};
const PartInfo kMilliVolts{"mV [DC]", "mVdc", "399.9", "V", 0.001};
const PartInfo kOhms{"OHM", "kOhm", "3.999", "Ohm", 1000.0};
const PartInfo kCelsius{"TEMPERATURE", "\260C", "3999", "\260C", 1.0};

std::string Name(AlarmId alarm) {
  switch (alarm.kind) {
    case AlarmKind::kLow:
      return std::string(kQuantities[alarm.quantity].key) + "Low";
    case AlarmKind::kHigh:
      return std::string(kQuantities[alarm.quantity].key) + "High";
    case AlarmKind::kSilent:
      return "Silent";
    case AlarmKind::kLineLost:
      return "LineLost";
  }
  return "?";
}

// "+DCVHigh 12.9 @2500": raised (+), cleared (-) or acknowledged (ack), the
// reading (OL over range, - none) and the time in ms.
class Told : public AlarmListener {
 public:
  void AlarmChanged(const AlarmEvent& e) override {
    std::string text = e.change == AlarmChange::kRaised    ? "+"
                       : e.change == AlarmChange::kCleared ? "-"
                                                           : "ack ";
    text += Name(e.alarm) + " ";
    char value[32];
    std::snprintf(value, sizeof value, "%g", e.reading.value_or(0.0));
    text += e.reading ? value : e.over_range ? "OL" : "-";
    text += " @" + std::to_string(e.time.utc_us / 1000);
    events.push_back(text);
  }
  std::string All() const {
    std::string all;
    for (const std::string& e : events) all += (all.empty() ? "" : ", ") + e;
    return all;
  }
  std::vector<std::string> events;
};

LimitSettings Settings(const std::string& entries) {
  MemoryProfileStore store;
  std::istringstream words(entries);
  for (std::string entry; words >> entry;) {
    const std::size_t eq = entry.find('=');
    store.Set("Limits", entry.substr(0, eq), entry.substr(eq + 1));
  }
  const ReadLimits read = ReadLimitSettings(store);
  EXPECT_TRUE(read.problems.empty());
  return read.settings;
}

// A run with a watch over it, driven by a script; the clock starts at 0.
struct Bench {
  explicit Bench(const LimitSettings& settings) : watch(settings, clock, told) {
    RunInfo info;
    info.sampling_ms = kPeriod.count();
    watch.BeginRun(info, Now());
  }
  WallTime Now() const {
    return {std::chrono::duration_cast<std::chrono::microseconds>(clock.Now().time_since_epoch())
                .count(),
            0};
  }
  void Sample(std::optional<double> value) {
    clock.Advance(kPeriod);
    JournalSample sample;
    sample.time = Now();
    sample.value = value;
    sample.part = part;
    watch.Record(sample);
    watch.Tick(Now());
  }
  void Event(RunEventKind kind) { watch.Event({kind, Now(), {}}); }
  // Words: a number is a sample, OL one over range, +2s moves the clock and
  // ticks, part=V|mV|Ohm|Temp changes the part, lost back pause resume stop are
  // run events, ack acknowledges every alarm, set:DCVHigh=13,DCVLow=1
  // changes the limits.
  void Run(const std::string& script) {
    std::istringstream words(script);
    for (std::string w; words >> w;) {
      if (w == "OL") {
        Sample(std::nullopt);
      } else if (w.front() == '+') {
        clock.Advance(*ParseDuration(w.substr(1)));
        watch.Tick(Now());
      } else if (w == "part=V") {
        part = kVolts;
      } else if (w == "part=mV") {
        part = kMilliVolts;
      } else if (w == "part=Ohm") {
        part = kOhms;
      } else if (w == "part=Temp") {
        part = kCelsius;
      } else if (w == "lost") {
        Event(RunEventKind::kLineLost);
      } else if (w == "back") {
        Event(RunEventKind::kLineBack);
      } else if (w == "pause") {
        Event(RunEventKind::kPause);
      } else if (w == "resume") {
        Event(RunEventKind::kResume);
      } else if (w == "stop") {
        Event(RunEventKind::kStop);
      } else if (w.starts_with("set:")) {
        std::string entries = w.substr(4);
        std::replace(entries.begin(), entries.end(), ',', ' ');
        watch.SetLimits(Settings(entries), Now());
      } else if (w == "ack") {
        watch.AcknowledgeAll(Now());
      } else {
        Sample(std::stod(w));
      }
    }
  }
  test_support::FakePaceClock clock;
  Told told;
  LimitWatch watch;
  PartInfo part = kVolts;
};

struct Case {
  const char* name;
  const char* limits;
  const char* script;
  const char* told;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class LimitWatchTable : public ::testing::TestWithParam<Case> {};

TEST_P(LimitWatchTable, TellsTheAlarmsOfTheScript) {
  const Case& c = GetParam();
  Bench bench(Settings(c.limits));
  bench.Run(c.script);
  EXPECT_EQ(bench.told.All(), c.told);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LimitWatchTable,
    ::testing::Values(
        // A reading at the limit is inside it; the first one past rises.
        Case{"HighRisesPastTheLimit", "DCVHigh=12.8", "12.8 12.81", "+DCVHigh 12.81 @1000"},
        Case{"LowRisesPastTheLimit", "DCVLow=11.5", "11.5 11.49", "+DCVLow 11.49 @1000"},
        // 1 % of 10 is 0.1: nothing inside the band clears or raises again.
        Case{"NoChatterBelowAHighLimit", "DCVHigh=10", "10.5 9.95 10.5 9.95 9.9 9.95 10.05",
             "+DCVHigh 10.5 @500, -DCVHigh 9.9 @2500, +DCVHigh 10.05 @3500"},
        Case{"NoChatterAboveALowLimit", "DCVLow=11.5 DCVHysteresis=200m",
             "11.4 11.65 11.45 11.65 11.75 11.6 11.4",
             "+DCVLow 11.4 @500, -DCVLow 11.75 @2500, +DCVLow 11.4 @3500"},
        Case{"ANegativeLimitsPercentageIsOfItsSize", "TempLow=-20 TempHysteresis=10%",
             "part=Temp -21 -19 -18", "+TempLow -21 @500, -TempLow -18 @1500"},
        Case{"NoHysteresisClearsAtTheLimit", "DCVHigh=10 DCVHysteresis=0", "10.1 10 10.1",
             "+DCVHigh 10.1 @500, -DCVHigh 10 @1000, +DCVHigh 10.1 @1500"},
        // The reading must stay outside for the whole delay; a dip restarts it.
        Case{"DelayHoldsTheRise", "DCVHigh=12.8 DCVDelay=2s", "13 13 13 13 13",
             "+DCVHigh 13 @2500"},
        Case{"DelayRestartsAfterADip", "DCVHigh=12.8 DCVDelay=2s", "13 13 13 12 13 13 13 13 13",
             "+DCVHigh 13 @4500"},
        Case{"DelayRunsOutBetweenReadings", "DCVHigh=12.8 DCVDelay=2s", "13 +1s +1s",
             "+DCVHigh 13 @2500"},
        Case{"PauseRestartsTheDelay", "DCVHigh=12.8 DCVDelay=2s", "13 pause +5s resume 13 +1s",
             ""},
        // Over range is above every limit.
        Case{"OverRangeIsAboveTheHighLimit", "DCVHigh=12.8", "12 OL 12", "+DCVHigh OL @1000, "
                                                                       "-DCVHigh 12 @1500"},
        Case{"OverRangeClearsALowLimit", "DCVLow=11.5", "11 OL", "+DCVLow 11 @500, -DCVLow OL @1000"},
        // Limits follow the quantity: mV readings meet the limit typed in V.
        Case{"RangeChangeKeepsTheLimits", "DCVHigh=12.8", "part=mV 12800 12900 part=V 12.7 12.6",
             "+DCVHigh 12.9 @1000, -DCVHigh 12.6 @2000"},
        Case{"RangeChangeKeepsTheAlarm", "DCVHigh=12.8", "13 part=mV 12700 part=V 12.7", "+DCVHigh 13 @500"},
        Case{"AnotherQuantityIsNotJudged", "DCVHigh=12.8 DCVDelay=1s", "13 part=Ohm 99 99 99 part=V 13",
             ""},
        Case{"BothLimits", "DCVLow=11.5 DCVHigh=12.8", "11 13 12",
             "+DCVLow 11 @500, -DCVLow 13 @1000, +DCVHigh 13 @1000, -DCVHigh 12 @1500"},
        // Silence: no reading for 10 s (five periods of 500 ms are less).
        Case{"SilenceRisesAndAReadingClearsIt", "DCVHigh=12.8", "12 +10s +1s 12",
             "+Silent - @11500, -Silent 12 @12000"},
        Case{"SilenceTimeAsSet", "DCVHigh=12.8 Silence=3s", "12 +3s +500ms",
             "+Silent - @4000"},
        Case{"NoLimitNoSilenceAlarm", "", "12 +20s lost back", ""},
        Case{"SilenceAlarmSwitchedOff", "DCVHigh=12.8 SilenceAlarm=0 LineAlarm=0", "12 +20s lost",
             ""},
        Case{"SilenceAloneWatchesTheMeter", "Silence=2s", "12 +3s", "+Silent - @3500"},
        Case{"LostLineIsOneAlarmNotTwo", "DCVHigh=12.8", "12 lost +20s back +5s 12",
             "+LineLost - @500, -LineLost - @20500"},
        Case{"PausedRunIsNotSilent", "DCVHigh=12.8", "12 pause +20s resume +5s", ""},
        // Nothing read yet: no limit is crossed, but the silence counts from the start.
        Case{"LimitWithNoReadingYet", "DCVLow=11.5 DCVHigh=12.8", "+5s +5s +500ms",
             "+Silent - @10500"},
        Case{"StopClearsWhatIsUp", "DCVHigh=12.8", "13 stop +20s", "+DCVHigh 13 @500, -DCVHigh - @500"},
        // Limits changed in a run judge the next reading; one taken away clears.
        Case{"LimitChangedInARun", "DCVHigh=12.8", "13.5 set:DCVHigh=14 13.5 14.5",
             "+DCVHigh 13.5 @500, -DCVHigh 13.5 @1000, +DCVHigh 14.5 @1500"},
        Case{"LimitTakenAway", "DCVHigh=12.8", "13 set:DCVLow=1 13",
             "+DCVHigh 13 @500, -DCVHigh - @500"},
        Case{"AcknowledgedOnce", "DCVHigh=12.8", "13 ack ack 12",
             "+DCVHigh 13 @500, ack DCVHigh 13 @500, -DCVHigh 12 @1000"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// What a face shows: an alarm stays latched after its reading comes back,
// until acknowledged; acknowledged while up, it shows until it clears.
TEST(LimitWatchTest, AnAlarmStaysLatchedUntilAcknowledged) {
  Bench bench(Settings("DCVHigh=12.8"));
  const AlarmId high{AlarmKind::kHigh, *QuantityOfKey("DCV")};
  const auto state = [&] {
    for (const AlarmState& s : bench.watch.States()) {
      if (s.alarm == high) return s;
    }
    return AlarmState{};
  };
  EXPECT_FALSE(state().Shown());

  bench.Run("13 12.9 12");
  AlarmState s = state();
  EXPECT_FALSE(s.up);
  EXPECT_TRUE(s.latched);
  EXPECT_TRUE(s.Shown());
  EXPECT_EQ(s.since.utc_us, 500'000);
  EXPECT_EQ(s.reading, 13.0);
  EXPECT_EQ(s.limit, 12.8);

  bench.watch.Acknowledge(high, bench.Now());
  EXPECT_FALSE(state().Shown());

  bench.Run("13 ack");
  s = state();
  EXPECT_TRUE(s.up);
  EXPECT_TRUE(s.Acknowledged());
  EXPECT_TRUE(s.Shown());
  EXPECT_EQ(s.since.utc_us, 2'000'000);
  bench.Run("12");
  EXPECT_FALSE(state().Shown());
  // Every other alarm stayed quiet.
  for (const AlarmState& other : bench.watch.States()) {
    if (!(other.alarm == high)) {
      EXPECT_FALSE(other.Shown()) << Name(other.alarm);
    }
  }
}

}  // namespace
}  // namespace ql::limits
