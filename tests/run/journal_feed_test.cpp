// What the view tells its journal: every recorded sample with its wall time
// and part, and the run's events, while the list behaves as it always did.

#include <string>
#include <vector>

#include "base/list_line.h"
#include "run/ids.h"
#include "run/list_time.h"
#include "run/meter_watch.h"
#include "support/frame_builder.h"
#include "support/memory_journal_sink.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

// A wall clock that moves on by `step_us` at every reading.
class SteppingWallClock : public WallClock {
 public:
  WallTime Now() override {
    const WallTime t{now_us, 3600};
    now_us += step_us;
    return t;
  }
  std::int64_t now_us = 1'700'000'000'000'000;
  std::int64_t step_us = 500'000;
};

class JournalFeedTest : public ViewTest {
 protected:
  CQarnView& CreateWithJournal() {
    CQarnView& v = Create();
    v.SetRecording({{&sink}, &wall, "9.9", "test", [] { return std::string("/dev/pts/9"); }});
    return v;
  }

  // The kinds and details of the events, as "start|list cleared:why|...".
  std::string Events() const {
    std::string text;
    for (const RunEvent& e : sink.events) {
      if (!text.empty()) text += '|';
      text += RunEventName(e.kind);
      if (!e.detail.empty()) text += ":" + e.detail;
    }
    return text;
  }

  MemoryJournalSink sink;
  SteppingWallClock wall;
};

TEST_F(JournalFeedTest, RangeChangesClearTheListButTheJournalKeepsEveryPart) {
  CQarnView& view = CreateWithJournal();
  Start();
  // Three ranges: 39.99 V, 399.9 V, then 3.999 V.
  const std::vector<std::string> displays = {" 12.34", " 12.35", " 123.4", " 1.234", " 1.235"};
  for (const std::string& d : displays) ASSERT_GT(Record(DcVolts(d)), 0) << d;
  view.OnRunStop();

  // The list holds the last range only, as it always did.
  ASSERT_EQ(host.list.size(), 2u);
  ASSERT_EQ(sink.samples.size(), displays.size());
  EXPECT_EQ(sink.samples[3].list_line, host.list[0]);
  EXPECT_EQ(sink.samples[4].list_line, host.list[1]);

  struct Want {
    const char* range;
    double value;
  };
  const Want want[] = {
      {"39.99", 12.34}, {"39.99", 12.35}, {"399.9", 123.4}, {"3.999", 1.234}, {"3.999", 1.235}};
  for (std::size_t i = 0; i < displays.size(); ++i) {
    SCOPED_TRACE(i);
    const JournalSample& s = sink.samples[i];
    EXPECT_EQ(s.part.function, "DCV");
    EXPECT_EQ(s.part.unit, "Vdc");
    EXPECT_EQ(s.part.range, want[i].range);
    EXPECT_EQ(s.part.base_unit, "V");
    EXPECT_EQ(s.part.factor, 1.0);
    ASSERT_TRUE(s.value.has_value());
    // The number the display showed, not its single-precision neighbour
    // (12.3400001525879), which CSV and SQL would show.
    EXPECT_EQ(*s.value, want[i].value);
    EXPECT_EQ(list_line::Text(s.list_line, list_line::kValue), displays[i]);
    EXPECT_EQ(s.list_line.size(), 61u);
    // Time goes on from the run's start.
    EXPECT_GT(s.time.utc_us, sink.runs.at(0).start.utc_us);
    if (i > 0) {
      EXPECT_GT(s.time.utc_us, sink.samples[i - 1].time.utc_us);
    }
  }
  EXPECT_EQ(Events(),
            "start|list cleared:function, unit or range changed|"
            "list cleared:function, unit or range changed|stop");
  ASSERT_EQ(sink.runs.size(), 1u);
  EXPECT_EQ(sink.runs[0].info.program_version, "9.9");
  EXPECT_EQ(sink.runs[0].info.face, "test");
  EXPECT_EQ(sink.runs[0].info.device_path, "/dev/pts/9");
  EXPECT_EQ(sink.runs[0].info.port_name, view.Link().DeviceName());
  EXPECT_EQ(sink.runs[0].info.sampling_ms, 1000);
  EXPECT_EQ(sink.runs[0].info.db_reference, ViewProbe(view).m_nDbRefOhm);
}

TEST_F(JournalFeedTest, PauseResumeStopLineLostAndSaveAreEvents) {
  CQarnView& view = CreateWithJournal();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  view.OnCommand(cmd::kRunPause);
  view.OnCommand(cmd::kRunPause);  // already paused: nothing more
  view.OnCommand(cmd::kRunStart);  // resumes
  ASSERT_GT(Record(DcVolts(" 1.235")), 0);
  line.lost = true;
  Tick(3);  // told once, however many ticks see it
  view.OnCommand(cmd::kRunStop);
  host.saveAnswer = ::testing::TempDir() + "journal_feed_save.rdg";
  view.OnCommand(cmd::kFileSave);
  EXPECT_EQ(Events(), "start|pause|resume|line lost|stop|saved:" + *host.saveAnswer);
  EXPECT_EQ(sink.samples.size(), 2u);
  std::remove(host.saveAnswer->c_str());
}

TEST_F(JournalFeedTest, OverRangeHasNoValueButKeepsItsPart) {
  CreateWithJournal();
  Start();
  ASSERT_GT(Record(DcVolts(" 39.99")), 0);  // the limit of its range counts as over
  ASSERT_EQ(sink.samples.size(), 1u);
  EXPECT_FALSE(sink.samples[0].value.has_value());
  EXPECT_EQ(list_line::Text(sink.samples[0].list_line, list_line::kValue), " OVER ");
  EXPECT_EQ(sink.samples[0].part.range, "39.99");
}

TEST_F(JournalFeedTest, AnOverloadJoinsThePartItIsInAndStartsOneWithoutARange) {
  CreateWithJournal();
  Start();
  ASSERT_GT(Record(OverloadFrame({frame::kDc, frame::kVolt})), 0);
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  ASSERT_GT(Record(OverloadFrame({frame::kDc, frame::kVolt})), 0);
  ASSERT_EQ(sink.samples.size(), 3u);
  for (const JournalSample& sample : sink.samples) EXPECT_EQ(sample.part.range, "");
  EXPECT_EQ(Events(), "start");
}

TEST_F(JournalFeedTest, WithoutASinkTheViewRecordsAsBeforeWithItsOwnClock) {
  Create();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  ASSERT_EQ(host.list.size(), 1u);
  EXPECT_EQ(list_line::Text(host.list[0], list_line::kTime), "14:02:37");
  EXPECT_TRUE(sink.samples.empty());
}

// Each reading of this clock is 0.6 s after the one before, from 0.7 s into
// a second: two readings for one sample would fall in different seconds at
// most samples.
TEST_F(JournalFeedTest, ListTimeAndJournalTimeAreOneReadingOfTheClock) {
  wall.now_us += 700'000;
  wall.step_us = 600'000;
  CreateWithJournal();
  Start();
  for (const char* d : {" 1.231", " 1.232", " 1.233", " 1.234", " 1.235", " 1.236"}) {
    ASSERT_GT(Record(DcVolts(d)), 0) << d;
  }
  ASSERT_EQ(sink.samples.size(), host.list.size());
  for (std::size_t i = 0; i < host.list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sink.samples[i].list_line, host.list[i]);
    EXPECT_EQ(list_line::Text(host.list[i], list_line::kTime), ListTimeText(sink.samples[i].time));
  }
  // Not all in one second, or the test would show nothing.
  EXPECT_NE(list_line::Text(host.list.front(), list_line::kTime),
            list_line::Text(host.list.back(), list_line::kTime));
}

// Each part's facts come from the core's tables: the range from the limits
// the list's over-range test uses, the base unit from the list's unit.
TEST_F(JournalFeedTest, PartsCarryTheirRangeAndBaseUnit) {
  CreateWithJournal();
  Start();
  struct Case {
    std::string frame;
    const char* function;
    const char* unit;
    const char* range;
    const char* baseUnit;
    double factor;
  };
  const Case cases[] = {
      {MeterFrame(" 123.4", {frame::kDc, frame::kMilli, frame::kVolt}), "DCV", "mVdc", "399.9", "V",
       0.001},
      {DcVolts(" 1.234"), "DCV", "Vdc", "3.999", "V", 1.0},
      {MeterFrame(" 12.34", {frame::kDc, frame::kMicro, frame::kAmpere}),
       "\xB5"
       "A [DC]",
       "\xB5"
       "Adc",
       "39.99", "A", 1e-6},
      // Frequency has ranges of its own.
      {MeterFrame(" 4.500", {frame::kHertz, frame::kKilo}), "FREQUENCY", "k Hz", "5.000", "Hz",
       1000.0},
  };
  for (const Case& c : cases) ASSERT_GT(Record(c.frame), 0) << c.unit;
  ASSERT_EQ(sink.samples.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].unit);
    const PartInfo& part = sink.samples[i].part;
    EXPECT_EQ(part.function, cases[i].function);
    EXPECT_EQ(part.unit, cases[i].unit);
    EXPECT_EQ(part.range, cases[i].range);
    EXPECT_EQ(part.base_unit, cases[i].baseUnit);
    EXPECT_DOUBLE_EQ(part.factor, cases[i].factor);
  }
  // From the mV to the V range, one quantity: 123.4 mV and 1.234 V in volts.
  EXPECT_DOUBLE_EQ(*sink.samples[0].value * sink.samples[0].part.factor, 0.1234);
  EXPECT_DOUBLE_EQ(*sink.samples[1].value * sink.samples[1].part.factor, 1.234);
}

// The meter falls silent as the window's indicator says, and is heard again
// with its next frame: each told once per change, never on every tick.
TEST_F(JournalFeedTest, MeterSilentAndHeardAgainAreToldOncePerChange) {
  CQarnView& view = CreateWithJournal();
  Start();
  const std::string frame = DcVolts(" 1.234");
  ASSERT_GT(Record(frame), 0);
  const int period = PeriodTicks();
  const int silent = QuietTicksAllowed(view.Link().Period()) + 2;
  Tick(period);
  EXPECT_EQ(Events(), "start");
  Tick(silent);
  EXPECT_EQ(view.MeterStateNow(), MeterState::kSilent);
  Tick(10 * period);
  EXPECT_EQ(Events(), "start|meter silent");

  // The tick after a frame sees it, as the indicator does.
  line.Send(frame);
  Tick(2);
  EXPECT_EQ(view.MeterStateNow(), MeterState::kHeard);
  line.Send(frame);
  Tick(2);
  EXPECT_EQ(Events(), "start|meter silent|meter heard again");

  // Silent again; a pause does not end it, the next frame does, even while
  // paused.
  Tick(silent);
  view.OnCommand(cmd::kRunPause);
  Tick(3 * period);
  EXPECT_EQ(Events(), "start|meter silent|meter heard again|meter silent|pause");
  line.Send(frame);
  Tick(2);
  EXPECT_EQ(Events(), "start|meter silent|meter heard again|meter silent|pause|meter heard again");

  // A run stopped while silent: nothing told after its stop.
  view.OnCommand(cmd::kRunStart);
  Tick(silent);
  view.OnCommand(cmd::kRunStop);
  line.Send(frame);
  Tick(2);
  EXPECT_EQ(Events(),
            "start|meter silent|meter heard again|meter silent|pause|meter heard again|resume|"
            "meter silent|stop");
}

TEST_F(JournalFeedTest, ALostLineIsNotASilentMeter) {
  CQarnView& view = CreateWithJournal();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  line.Unplug();
  Tick(10 * PeriodTicks());
  EXPECT_EQ(view.MeterStateNow(), MeterState::kNoMeter);
  EXPECT_EQ(Events(), "start|line lost");
}

TEST_F(JournalFeedTest, SamplingChangesDuringARunAreEventsWithThePeriod) {
  CQarnView& view = CreateWithJournal();
  view.OnCommand(cmd::kSampling2s);  // before the run: its start tells it
  Start();
  EXPECT_EQ(sink.runs.at(0).info.sampling_ms, 2000);
  view.OnCommand(cmd::kSampling5s);
  view.OnCommand(cmd::kSampling5s);  // no change
  view.OnCommand(cmd::kRunPause);
  view.OnCommand(cmd::kSampling500ms);  // a paused run is still a run
  view.OnCommand(cmd::kRunStop);
  view.OnCommand(cmd::kSampling10s);
  EXPECT_EQ(Events(), "start|sampling changed:5000|pause|sampling changed:500|stop");
}

}  // namespace
}  // namespace ql::test_support
