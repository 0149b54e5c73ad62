// The reading modes: relative, dB and conductance, peak hold and
// minimum/maximum/average, as the panel and the boxes beside it show them.

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "base/list_line.h"
#include "run/format_text.h"
#include "run/ids.h"
#include "support/frame_builder.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

using ReadingModesTest = ViewTest;

// One dB-mode case: a frame, and the panel and unit texts it should give.
struct DbCase {
  const char* name;
  std::string frame;
  const char* panel;
  const char* unit;
};

// dB mode turns volts into a level, 20 dB per decade with 0.775 V at 0.00, a current into the
// level of its power in 600 ohms (0.010 A gives 0.06 W, 17.78 dB), and ohms into conductance in nS
// (2.000 megohm gives 500.0, 300.0 kilohm 3333.3).
TEST_F(ReadingModesTest, DbLevelAndConductanceAt600Ohms) {
  const DbCase cases[] = {
      {"0.775 V", AcVolts(" 0.775"), "0.00", "dB"},
      {"7.75 V", AcVolts(" 07.75"), "20.00", "dB"},
      {"0.010 A in the 20 A class", MeterFrame(" 0.010", {frame::kDc, frame::kAmpere}), "17.78",
       "dB"},
      {"2.000 megohm", MeterFrame(" 2.000", {frame::kOhm, frame::kMega}), "500.0", "nS"},
      {"0.500 megohm", MeterFrame(" 0.500", {frame::kOhm, frame::kMega}), "2000.0", "nS"},
      {"500 kilohm", MeterFrame(" 0500 ", {frame::kOhm, frame::kKilo}), "2000.0", "nS"},
      {"300.0 kilohm", MeterFrame(" 300.0", {frame::kOhm, frame::kKilo}), "3333.3", "nS"},
      // No voltage has no level, a short no conductance that can be shown.
      {"0.000 V", AcVolts(" 0.000"), "NONE", "dB"},
      {"0.000 ohm", MeterFrame(" 0.000", {frame::kOhm}), "INF", "nS"},
  };
  CQarnView& view = Create();
  view.OnButtonDb();
  Start();
  // The dB reference box keeps 600 OHM whatever the function.
  for (const DbCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(Record(c.frame), 0);
    EXPECT_EQ(host.Text(ctl::kReading), c.panel);
    EXPECT_EQ(host.Text(ctl::kUnit), c.unit);
    EXPECT_EQ(host.Text(ctl::kDbRefText), "600 OHM");
  }
}

// Which boxes a case reads: peak hold's or min/max's.
enum class Stat { kPeak, kMinMax };

// One extremes case: the mode buttons pressed before the run, the frames recorded, and the panel
// and box texts after the last one.
struct ExtremesCase {
  const char* name;
  bool rel;
  bool db;
  Stat stat;
  std::vector<std::string> frames;  // the first line of a list counts in no statistic
  const char* panel;
  const char* max;
  const char* min;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& os, const ExtremesCase& c) { return os << c.name; }

class ExtremesTable : public ViewTest, public ::testing::WithParamInterface<ExtremesCase> {};

// Max and min are taken over the values the panel shows, after relative and dB, so a falling
// resistance gives a rising conductance and a difference can be negative.
TEST_P(ExtremesTable, MaxAndMinAreTheLargestAndSmallestValuesThePanelShows) {
  const ExtremesCase& c = GetParam();
  CQarnView& view = Create();
  if (c.rel) view.OnButtonRel();
  if (c.db) view.OnButtonDb();
  if (c.stat == Stat::kPeak) {
    view.OnButtonPeakHold();
  } else {
    view.OnButtonMinMax();
  }
  Start();
  for (const std::string& frame : c.frames) ASSERT_GT(Record(frame), 0);
  // Every frame, overloads included, adds one list line.
  ASSERT_EQ(host.list.size(), c.frames.size());
  const bool peak = c.stat == Stat::kPeak;
  EXPECT_EQ(host.Text(ctl::kReading), c.panel);
  EXPECT_EQ(host.Text(peak ? ctl::kPeakMax : ctl::kMinMaxMax), c.max);
  EXPECT_EQ(host.Text(peak ? ctl::kPeakMin : ctl::kMinMaxMin), c.min);
}

std::string Megohms(const char* display) {
  return MeterFrame(display, {frame::kOhm, frame::kMega});
}

// An overload frame of the DC volt function, shared by several cases.
const std::string kOverload = OverloadFrame({frame::kDc, frame::kVolt});

INSTANTIATE_TEST_SUITE_P(
    Modes, ExtremesTable,
    ::testing::Values(
        ExtremesCase{"readings", false, false, Stat::kPeak,
                     {DcVolts(" 5.000"), DcVolts(" 1.000"), DcVolts(" 2.000"), DcVolts(" 1.500")},
                     " 1.500", "MAX:    2.000 Vdc", "MIN:    1.000 Vdc"},
        ExtremesCase{"an overload counts in neither", false, false, Stat::kMinMax,
                     {DcVolts(" 5.000"), DcVolts(" 1.000"), kOverload, DcVolts(" 2.000"), kOverload},
                     "OVER", "MAX:    2.000 Vdc", "MIN:    1.000 Vdc"},
        ExtremesCase{"an overload second in the list", false, false, Stat::kPeak,
                     {DcVolts(" 5.000"), kOverload, DcVolts(" 2.000"), DcVolts(" 3.000")},
                     " 3.000", "MAX:    3.000 Vdc", "MIN:    2.000 Vdc"},
        ExtremesCase{"differences", true, false, Stat::kPeak,
                     {DcVolts(" 1.000"), DcVolts(" 1.500"), DcVolts(" 0.800")},
                     "-0.200", "MAX:   0.500 Vdc", "MIN:   -0.200 Vdc"},
        ExtremesCase{"conductance falls as the resistance rises", false, true, Stat::kMinMax,
                     {Megohms(" 3.000"), Megohms(" 1.500"), Megohms(" 2.186")},
                     "457.5", "MAX:    666.7 nS", "MIN:    457.5 nS"},
        ExtremesCase{"levels of +1 V and -3 V", false, true, Stat::kPeak,
                     {DcVolts(" 2.000"), DcVolts(" 1.000"), DcVolts("-3.000")},
                     "11.76", "MAX:    11.76 dB", "MIN:    2.22 dB"},
        ExtremesCase{"no voltage has no level", false, true, Stat::kMinMax,
                     {DcVolts(" 2.000"), DcVolts(" 1.000"), DcVolts(" 0.000")},
                     "NONE", "MAX:    2.22 dB", "MIN:    NONE dB"},
        ExtremesCase{"levels above the reference level", true, true, Stat::kPeak,
                     {DcVolts(" 1.000"), DcVolts(" 2.000"), DcVolts("-0.500")},
                     "-6.02", "MAX:    6.02 dB", "MIN:    -6.02 dB"}));

TEST_F(ReadingModesTest, AverageLeavesOverloadsOut) {
  CQarnView& view = Create();
  view.OnButtonMinMax();
  Start();
  for (const std::string& frame : {DcVolts(" 5.000"), DcVolts(" 1.000"),
                                   OverloadFrame({frame::kDc, frame::kVolt}), DcVolts(" 2.000")}) {
    ASSERT_GT(Record(frame), 0);
  }
  EXPECT_EQ(host.Text(ctl::kMinMaxAvg), "AVG:   1.500  Vdc");
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fWindowCount, 2.0f);
}

// The reference box keeps its own unit, Vdc, while the difference follows each reading's unit.
TEST_F(ReadingModesTest, RelativeReferenceFollowsTheUnitAndIsTakenAnewForAnotherFunction) {
  CQarnView& view = Create();
  Start();
  view.OnButtonRel();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  // 300.0 mV less 1.234 V.
  ASSERT_GT(Record(MeterFrame(" 300.0", {frame::kDc, frame::kMilli, frame::kVolt})), 0);
  // The reference is turned into millivolts: 300.0 - 1234 = -934.0, shown with the reading's one
  // decimal.
  EXPECT_EQ(host.Text(ctl::kReading), "-934.0");
  EXPECT_EQ(host.Text(ctl::kRelRefText), "     1.234  Vdc");
  ASSERT_GT(Record(DcVolts(" 1.250")), 0);
  // 1.250 - 1.234 = 0.016 V.
  EXPECT_EQ(host.Text(ctl::kReading), "0.016");

  // Another function: its first reading is the reference.
  ASSERT_GT(Record(AcVolts(" 0.500")), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "0.000");
  EXPECT_EQ(host.Text(ctl::kRelRefText), "     0.500  Vac");
  ASSERT_GT(Record(AcVolts(" 0.750")), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "0.250");
}

// An overload shows OVER and is not kept as the reference, so the next good reading becomes it and
// shows 0.000.
TEST_F(ReadingModesTest, AnOverloadIsNoRelativeReference) {
  CQarnView& view = Create();
  Start();
  view.OnButtonRel();
  ASSERT_GT(Record(OverloadFrame({frame::kDc, frame::kVolt})), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "OVER");
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "0.000");
  EXPECT_EQ(host.Text(ctl::kRelRefText), "     1.234  Vdc");
}

TEST_F(ReadingModesTest, RelativeShowsTheDifferenceAndTheListKeepsTheRawReading) {
  CQarnView& view = Create();
  Start();
  view.OnButtonRel();
  EXPECT_TRUE(host.enabled.at(ctl::kRelGroup));
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  EXPECT_EQ(host.Text(ctl::kRelRefText), "     1.234  Vdc");
  EXPECT_EQ(host.Text(ctl::kReading), "0.000");

  ASSERT_GT(Record(DcVolts(" 1.246")), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "0.012");
  // The list line holds the meter's text, not the difference.
  EXPECT_EQ(list_line::Text(host.list.back(), list_line::kValue), " 1.246");
}

TEST_F(ReadingModesTest, RelativeWithoutDecimalsShowsTheDifferenceWithoutDecimals) {
  CQarnView& view = Create();
  Start();
  view.OnButtonRel();
  ASSERT_GT(Record(DcVolts(" 0100 ")), 0);
  ASSERT_GT(Record(DcVolts(" 0103 ")), 0);
  // 0103 - 0100 = 3, shown with no decimals in a field of four.
  EXPECT_EQ(host.Text(ctl::kReading), "   3");
}

TEST_F(ReadingModesTest, RelativeAndDbShowTheLevelAboveTheReferenceLevel) {
  CQarnView& view = Create();
  Start();
  view.OnButtonRel();
  view.OnButtonDb();
  ASSERT_GT(Record(AcVolts(" 0.775")), 0);
  // With dB on, the reference box shows the reference's level: 0.775 V is 0.00 dB.
  EXPECT_EQ(host.Text(ctl::kRelRefText), "    0.00 dB");
  ASSERT_GT(Record(AcVolts(" 07.75")), 0);
  // 7.75 V is ten times the reference voltage, 20.00 dB above it.
  EXPECT_EQ(host.Text(ctl::kReading), "20.00");
  EXPECT_EQ(host.Text(ctl::kUnit), "dB");

  // dB off: the reference box shows the reference reading again.
  view.OnButtonDb();
  EXPECT_EQ(host.Text(ctl::kRelRefText), "     0.775  Vac");
  EXPECT_FALSE(host.enabled.at(ctl::kDbGroup));
}

TEST_F(ReadingModesTest, DbOnADiodeReadingRefreshesOnlyTheReference) {
  CQarnView& view = Create();
  Start();
  view.OnButtonDb();
  // The box is cleared first so the check shows the diode reading wrote it again.
  host.texts[ctl::kDbRefText] = "";
  ASSERT_GT(Record(MeterFrame(" 0.512", {frame::kDiode, frame::kVolt})), 0);
  EXPECT_EQ(host.Text(ctl::kDbRefText), "600 OHM");
  // The diode reading itself gets no level: panel and unit keep the meter's text.
  EXPECT_EQ(host.Text(ctl::kReading), " 0.512");
  EXPECT_EQ(host.Text(ctl::kUnit), "   V");
}

// 077.5 mV is taken as 0.0775 V, a tenth of 0.775 V, so -20.00 dB. Two frames are recorded because
// the first line of a list counts in no statistic.
TEST_F(ReadingModesTest, DbOnMillivoltsScalesValueAndExtremesAlike) {
  CQarnView& view = Create();
  view.OnButtonPeakHold();
  view.OnButtonDb();
  Start();
  ASSERT_GT(Record(MeterFrame(" 077.5", {frame::kAc, frame::kMilli, frame::kVolt})), 0);
  ASSERT_GT(Record(MeterFrame(" 077.5", {frame::kAc, frame::kMilli, frame::kVolt})), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "-20.00");
  EXPECT_EQ(host.Text(ctl::kPeakMax), "MAX:    -20.00 dB");
  EXPECT_EQ(host.Text(ctl::kPeakMin), "MIN:    -20.00 dB");
}

TEST_F(ReadingModesTest, PeakHoldSwitchedOnWhileMinMaxIsOnTakesOver) {
  CQarnView& view = Create();
  Start();
  view.OnButtonMinMax();
  for (const char* display : {" 0100 ", " 0101 ", " 0105 "}) ASSERT_GT(Record(DcVolts(display)), 0);
  EXPECT_EQ(host.Text(ctl::kStatGroup), "MIN/MAX");
  EXPECT_EQ(host.Text(ctl::kMinMaxMax), "MAX:    0105  Vdc");
  EXPECT_EQ(host.Text(ctl::kMinMaxMin), "MIN:    0101  Vdc");
  // The first line, 0100, is left out: min 0101, max 0105, average (101 + 105) / 2 = 103, with no
  // decimals.
  EXPECT_EQ(host.Text(ctl::kMinMaxAvg), "AVG:    103  Vdc");

  // Peak hold turns min/max off and blanks its three boxes; later readings reach only the peak
  // boxes.
  view.OnButtonPeakHold();
  EXPECT_EQ(ViewProbe(view).m_bMinMax, 0);
  EXPECT_EQ(host.Text(ctl::kStatGroup), "PEAK HOLD");
  for (int id : {ctl::kMinMaxMax, ctl::kMinMaxAvg, ctl::kMinMaxMin}) EXPECT_EQ(host.Text(id), "");
  // Peak hold's boxes start from this reading: max and min are both 0090.
  ASSERT_GT(Record(DcVolts(" 0090 ")), 0);
  EXPECT_EQ(host.Text(ctl::kPeakMax), "MAX:    0090  Vdc");
  EXPECT_EQ(host.Text(ctl::kPeakMin), "MIN:    0090  Vdc");
  EXPECT_EQ(host.Text(ctl::kMinMaxMax), "");
}

TEST_F(ReadingModesTest, ShownDifferenceIsNeverCut) {
  CQarnView& view = Create();
  Start();
  view.OnButtonRel();
  ASSERT_GT(Record(DcVolts(" 1.234")), 0);
  // A reference of FLT_MAX makes the difference about -3.4e38, which %4.3f writes with more than
  // 40 characters; the panel shows every one.
  ViewProbe(view).m_fRelRef = FLT_MAX;
  ASSERT_GT(Record(DcVolts(" 1.235")), 0);
  const std::string expected = FormatText("%4.3f", static_cast<double>(1.235f - FLT_MAX));
  EXPECT_GT(expected.size(), 40u);
  EXPECT_EQ(host.Text(ctl::kReading), expected);
}

TEST_F(ReadingModesTest, OverRangeIsJudgedOnTheMetersOwnReading) {
  CQarnView& view = Create();
  Start();
  view.OnButtonDb();
  // A level of 4.07 dB from a 3-decimal reading is not an overload.
  ASSERT_GT(Record(AcVolts(" 1.237")), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "4.07");
  // Only the meter's overload frame gives OVER.
  ASSERT_GT(Record(OverloadFrame({frame::kAc, frame::kVolt})), 0);
  EXPECT_EQ(host.Text(ctl::kReading), "OVER");
}

// Each mode button toggles its flag, enables or disables its boxes and sets its command's check
// mark.
TEST_F(ReadingModesTest, ModeButtonsEnableTheirBoxesAndToggle) {
  CQarnView& view = Create();
  view.OnButtonMinMax();
  EXPECT_TRUE(host.enabled.at(ctl::kStatGroup));
  EXPECT_TRUE(view.OnUpdateCommand(ctl::kMinMaxButton).checked);
  view.OnButtonMinMax();
  EXPECT_FALSE(host.enabled.at(ctl::kMinMaxAvg));
  EXPECT_FALSE(view.OnUpdateCommand(ctl::kMinMaxButton).checked);
  view.OnButtonRel();
  view.OnButtonRel();
  EXPECT_EQ(ViewProbe(view).m_bRel, 0);
  EXPECT_FALSE(host.enabled.at(ctl::kRelRefText));
}

}  // namespace
}  // namespace ql::test_support
