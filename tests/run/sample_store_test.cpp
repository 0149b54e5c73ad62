// The list of readings and the averaging window.

#include "base/list_line.h"
#include "run/ids.h"
#include "support/frame_builder.h"
#include "support/view_probe.h"
#include "view_fixture.h"

namespace ql::test_support {
namespace {

using SampleStoreTest = ViewTest;

// A list line is fixed-width: time, value, unit and function name each sit in their own columns
// padded with spaces, and the new line is selected.
TEST_F(SampleStoreTest, LineHasTheFixedLayout) {
  Start();
  ASSERT_EQ(Record(DcVolts(" 12.34")), 1);
  EXPECT_EQ(host.list[0], " 14:02:37       12.34 Vdc                DCV                 ");
  EXPECT_EQ(host.selected, 0);
}

TEST_F(SampleStoreTest, MicroReadingsCarryTheMicroSignInUnitAndLabel) {
  Start();
  ASSERT_EQ(Record(MeterFrame(" 123.4", {frame::kAc, frame::kMicro, frame::kAmpere})), 1);
  const std::string& listed = host.list[0];
  // Every list line has the length list_line::kLength, so columns are cut by position.
  ASSERT_EQ(listed.size(), list_line::kLength);
  EXPECT_EQ(list_line::Text(listed, list_line::kUnit),
            "\xB5"
            "Aac");
  EXPECT_EQ(list_line::Text(listed, list_line::kName),
            "\xB5"
            "A [AC]             ");
}

TEST_F(SampleStoreTest, TimeIsTheLocalTimeOfTheViewsClock) {
  Start();
  // Five hours west of UTC, past midnight there: the clock's offset decides.
  clock.time = WallTime{1'765'343'105'000'000, -5 * 3600};  // 2025-12-10 05:05:05 UTC
  ASSERT_EQ(Record(DcVolts(" 12.34")), 1);
  // The clock's offset of -18000 s moves 05:05:05 UTC back to 00:05:05, the time listed.
  EXPECT_EQ(host.list[0], " 00:05:05       12.34 Vdc                DCV                 ");
}

TEST_F(SampleStoreTest, StatisticsStartAtTheSecondLineOfAList) {
  CQarnView& view = Create();
  view.OnButtonPeakHold();
  Start();
  // The first line, 5.000, counts in no statistic: peaks are 2 and 1, window count 2 and sum 1 + 2
  // = 3.
  for (const char* display : {" 5.000", " 1.000", " 2.000"}) ASSERT_GT(Record(DcVolts(display)), 0);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_peak.max, 2.0f);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_peak.min, 1.0f);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fWindowCount, 2.0f);
  EXPECT_DOUBLE_EQ(ViewProbe(view).m_dWindowSum, 3.0);
}

TEST_F(SampleStoreTest, WindowKeepsTheNewest500Values) {
  CQarnView& view = Create();
  view.OnSamplingCommand(cmd::kSampling500ms);
  Start();
  char display[8];
  auto recordValue = [&](int value) {
    // " %04d " turns 7 into " 0007 ", six characters plus the terminator in the 8-byte buffer.
    std::snprintf(display, sizeof display, " %04d ", value);
    return Record(DcVolts(display));
  };
  // Line 1 counts in no statistic: values 2 .. 501 fill the window.
  for (int value = 1; value <= 501; ++value) ASSERT_GT(recordValue(value), 0) << value;
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fWindowCount, 500.0f);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_afWindow[0], 2.0f);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_afWindow[499], 501.0f);
  // The window holds 2 through 501, whose sum is (2 + 501) × 500 / 2 = 125750.
  EXPECT_DOUBLE_EQ(ViewProbe(view).m_dWindowSum, 125750.0);

  ASSERT_GT(recordValue(502), 0);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_fWindowCount, 500.0f);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_afWindow[0], 3.0f);
  EXPECT_FLOAT_EQ(ViewProbe(view).m_afWindow[499], 502.0f);
  // Value 502 pushes out the oldest, 2, so every slot shifts by one and the sum grows by 500,
  // while the list itself keeps all 502 lines.
  EXPECT_DOUBLE_EQ(ViewProbe(view).m_dWindowSum, 125750.0 - 2.0 + 502.0);
  EXPECT_EQ(host.list.size(), 502u);
}

}  // namespace
}  // namespace ql::test_support
