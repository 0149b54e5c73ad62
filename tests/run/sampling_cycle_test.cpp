// The 50 ms tick: when it samples, what it records and what the panel shows.

#include "base/list_line.h"
#include "graph/display_form.h"
#include "run/ids.h"
#include "support/frame_builder.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

using SamplingCycleTest = ViewTest;

// Cuts the value columns out of a fixed-width list line as a string to compare.
std::string ValueColumns(const std::string& line) {
  return std::string(list_line::Text(line, list_line::kValue));
}

// Until a run picks a display form, ticks neither mark a sample due, count missed periods nor
// query the line.
TEST_F(SamplingCycleTest, BeforeAFormIsChosenTicksDoNothing) {
  CQarnView& view = Create();
  Tick(40);
  EXPECT_FALSE(view.Link().SampleDue());
  EXPECT_EQ(view.Link().MissedPeriods(), 0);
  EXPECT_EQ(line.queuedCalls, 0);
}

// The first tick after Start samples at once, so a frame already sent is listed and shown on the
// panel without waiting a period.
TEST_F(SamplingCycleTest, FirstTickOfARunRecordsTheFrameAtOnce) {
  Start();
  line.Send(DcVolts(" 1.234"));
  Tick(1);
  ASSERT_EQ(host.list.size(), 1u);
  EXPECT_EQ(ValueColumns(host.list[0]), " 1.234");
  EXPECT_EQ(host.Text(ctl::kReading), " 1.234");
  EXPECT_EQ(host.Text(ctl::kUnit), " Vdc");
}

TEST_F(SamplingCycleTest, WithoutAnyFrameYetTheFirstFrameThatArrivesIsRecorded) {
  Start();
  Tick(1);
  // A tick with nothing received records nothing; the next tick with a frame records it without
  // waiting a full period.
  EXPECT_TRUE(host.list.empty());
  line.Send(DcVolts(" 1.234"));
  Tick(1);
  EXPECT_EQ(host.list.size(), 1u);
}

// The meter is off when the second run starts: nothing of the first run's
// frames is recorded again, whatever the periods that pass.
TEST_F(SamplingCycleTest, ALaterRunRecordsOnlyFramesReceivedAfterItsStart) {
  CQarnView& view = Create();
  Start();
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  // Only the first 9 bytes of a frame arrive before the stop; the new run must not join them with
  // later bytes into a line.
  line.Send(DcVolts(" 1.234").substr(0, 9));  // the meter went off mid-frame
  view.OnRunStop();
  Start();
  // With 20 ticks per period this is 100 ticks without frames, and the panel still says WAIT.
  Tick(5 * PeriodTicks());
  EXPECT_TRUE(host.list.empty());
  EXPECT_EQ(host.Text(ctl::kReading), "WAIT");

  ASSERT_GT(Record(DcVolts(" 2.345")), 0);
  ASSERT_EQ(host.list.size(), 1u);
  EXPECT_EQ(ValueColumns(host.list[0]), " 2.345");
}

TEST_F(SamplingCycleTest, PausedRunDrainsTheLineAndResumesWithTheNewestFrame) {
  CQarnView& view = Create();
  Start();
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  view.OnRunPause();
  for (const char* display : {" 1.500", " 1.600", " 1.700"}) {
    line.Send(DcVolts(display));
    // Each frame sent during the pause is read off the line, so none piles up for the resume.
    Tick(40);
  }
  EXPECT_EQ(line.Pending(), 0u);
  EXPECT_EQ(host.list.size(), 1u);

  view.OnRunStart();
  const int adds = host.listAdds;
  // Up to 100 ticks until a line is added; the added line is the last frame sent during the pause,
  // 1.700, not an older one.
  for (int i = 0; i < 100 && host.listAdds == adds; ++i) TickOnce();
  ASSERT_EQ(host.list.size(), 2u);
  EXPECT_EQ(ValueColumns(host.list[1]), " 1.700");
}

TEST_F(SamplingCycleTest, OneSampleIsTakenPerSamplingPeriod) {
  CQarnView& view = Create();
  view.OnSamplingCommand(cmd::kSampling500ms);
  Start();
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  // At 500 ms and 50 ms ticks each later sample takes 10 ticks, while the first of the run took 1.
  EXPECT_EQ(Record(DcVolts(" 1.235")), 10);
  EXPECT_EQ(Record(DcVolts(" 1.236")), 10);
}

TEST_F(SamplingCycleTest, ChangeOfRangeStartsANewListAndRecordsAtOnce) {
  CQarnView& view = Create();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  ASSERT_GT(Record(DcVolts(" 1.235")), 0);
  ASSERT_EQ(host.list.size(), 2u);
  const int resets = host.listResets;

  // 1.234 has three decimals and 12.34 two, a different range: the list is reset, the new line
  // recorded straight away and a full period is left before the next sample.
  ASSERT_GT(Record(DcVolts(" 12.34")), 0);
  EXPECT_EQ(host.listResets, resets + 1);
  ASSERT_EQ(host.list.size(), 1u);
  EXPECT_EQ(ValueColumns(host.list[0]), " 12.34");
  EXPECT_EQ(ViewProbe(view).m_nListDecimals, 2);
  EXPECT_EQ(view.Link().TimeLeft(), view.Link().Period());
}

TEST_F(SamplingCycleTest, OverloadShowsOverInTheListAndOnThePanel) {
  Start();
  ASSERT_EQ(Record(OverloadFrame({frame::kDc, frame::kVolt})), 1);
  EXPECT_EQ(ValueColumns(host.list[0]), " OVER ");
  EXPECT_EQ(list_line::Text(host.list[0], list_line::kUnit), " Vdc");
  EXPECT_EQ(host.Text(ctl::kReading), "OVER");
}

TEST_F(SamplingCycleTest, PanelAndListJudgeFrequencyByTheSameLimits) {
  Start();
  ASSERT_EQ(Record(MeterFrame(" 4.500", {frame::kHertz, frame::kKilo})), 1);
  EXPECT_EQ(ValueColumns(host.list[0]), " 4.500");
  EXPECT_EQ(host.Text(ctl::kReading), " 4.500");
  ASSERT_GT(Record(MeterFrame(" 5.000", {frame::kHertz, frame::kKilo})), 0);
  // 4.500 kHz passes and 5.000 kHz becomes OVER, in the list and in the panel box alike.
  EXPECT_EQ(ValueColumns(host.list[1]), " OVER ");
  EXPECT_EQ(host.Text(ctl::kReading), "OVER");
}

// One table case: the frames recorded in order, the value columns the list then holds and the list
// range in decimals expected afterwards.
struct OverloadCase {
  const char* name;
  std::vector<std::string> frames;
  std::vector<std::string> values;  // the list's value columns after them
  int decimals;                     // the list's range
};

// Prints a case by its name in test output.
std::ostream& operator<<(std::ostream& os, const OverloadCase& c) { return os << c.name; }

class OverloadTable : public ViewTest, public ::testing::WithParamInterface<OverloadCase> {};

TEST_P(OverloadTable, OverloadJoinsTheListItIsIn) {
  const OverloadCase& c = GetParam();
  CQarnView& view = Create();
  Start();
  for (const std::string& frame : c.frames) ASSERT_GT(Record(frame), 0);
  std::vector<std::string> values;
  for (const std::string& listed : host.list) values.push_back(ValueColumns(listed));
  EXPECT_EQ(values, c.values);
  // The view's own line count agrees with the host's list.
  EXPECT_EQ(view.Lines().Count(), static_cast<int>(c.values.size()));
  EXPECT_EQ(ViewProbe(view).m_nListDecimals, c.decimals);
}

const std::string kOverload = OverloadFrame({frame::kDc, frame::kVolt});

// An overload joins the current list as OVER, with or without the point in the frame; a list that
// starts with an overload takes its range, 2, from the next reading; a range change after an
// overload still drops the earlier lines; an AC overload after DC starts a list of its own with no
// range.
INSTANTIATE_TEST_SUITE_P(
    Lists, OverloadTable,
    ::testing::Values(
        OverloadCase{"amid readings, with or without the point",
                     {DcVolts(" 1.234"), kOverload, MeterFrame("  O.L ", {frame::kDc, frame::kVolt}),
                      DcVolts(" 1.235")},
                     {" 1.234", " OVER ", " OVER ", " 1.235"},
                     3},
        OverloadCase{"first: the next reading gives the range",
                     {kOverload, DcVolts(" 12.34"), kOverload},
                     {" OVER ", " 12.34", " OVER "},
                     2},
        OverloadCase{"a change of range still starts a list",
                     {DcVolts(" 1.234"), kOverload, DcVolts(" 12.34")},
                     {" 12.34"},
                     2},
        OverloadCase{"another function still starts a list",
                     {DcVolts(" 1.234"), OverloadFrame({frame::kAc, frame::kVolt})},
                     {" OVER "},
                     CQarnView::kNoListRange}));

TEST_F(SamplingCycleTest, MicroSignReplacesUInThePanelUnit) {
  Start();
  ASSERT_EQ(Record(MeterFrame(" 123.4", {frame::kDc, frame::kMicro, frame::kAmpere})), 1);
  EXPECT_EQ(host.Text(ctl::kUnit),
            "\xB5"
            "Adc");
}

TEST_F(SamplingCycleTest, SampleInTheGraphFileFormPaintsWhiteAndSwitchesToText) {
  CQarnView& view = Create();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  view.SetDisplayForm(FORM_GRAPHFILE);
  host.canvas.Clear();

  ASSERT_GT(Record(DcVolts(" 1.235")), 0);
  // In the graph file form a sample paints the panel white, 161 rows high here, switches to text
  // and drops the loaded graph.
  EXPECT_EQ(host.canvas.Ops(), std::vector<std::string>{"rect 0 0 453 161 #FFFFFF"});
  EXPECT_EQ(view.DisplayForm(), FORM_TEXT);
  EXPECT_EQ(ViewProbe(view).m_bGraphLoaded, 0);
  // The switching sample only blanks reading and unit; the next sample shows its value.
  EXPECT_EQ(host.Text(ctl::kReading), " ");
  EXPECT_EQ(host.Text(ctl::kUnit), " ");

  ASSERT_GT(Record(DcVolts(" 1.236")), 0);
  EXPECT_EQ(host.Text(ctl::kReading), " 1.236");
}

TEST_F(SamplingCycleTest, NoPanelCanvasIsReportedAndTheSampleIsStillTaken) {
  Start();
  host.canvasAvailable = false;
  ASSERT_EQ(Record(DcVolts(" 1.234")), 1);
  // A missing canvas gives this one message, and the reading box is written all the same.
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"Fail Getdc!"});
  EXPECT_EQ(host.Text(ctl::kReading), " 1.234");
}

TEST_F(SamplingCycleTest, InTheGraphFormsASampleRedrawsTheGraphAndLeavesThePanelBoxes) {
  CQarnView& view = Create();
  view.OnButtonPeakHold();
  Start();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  ASSERT_GT(Record(DcVolts(" 1.235")), 0);
  const std::string peakMax = host.Text(ctl::kPeakMax);
  ASSERT_FALSE(peakMax.empty());

  for (int form : {FORM_LINE, FORM_BAR}) {
    SCOPED_TRACE(form);
    // Each graph form is chosen through its own command.
    form == FORM_LINE ? view.OnViewLine() : view.OnViewBar();
    host.canvas.Clear();
    ASSERT_GT(Record(DcVolts(" 1.300")), 0);
    EXPECT_EQ(view.DisplayForm(), form);
    ASSERT_FALSE(host.canvas.Ops().empty());
    EXPECT_EQ(host.canvas.Ops().front(), "rect 0 0 453 172 #00FF00");
    EXPECT_EQ(host.Text(ctl::kPeakMax), peakMax);
    // In line and bar forms a sample draws the graph on the green panel, leaves the peak boxes as
    // they were and hides the reading box.
    EXPECT_FALSE(host.shown.at(ctl::kReading));
  }
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace ql::test_support
