// The arithmetic of the summaries: Welford's figures merged in any split
// equal those of the whole, to the microvolt on a 12 V run; the pyramid's
// buckets nest and close as time moves on.

#include "journal/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ql::journal {
namespace {

std::vector<SummarySample> TwelveVoltsWithMicrovolts(int count) {
  std::vector<SummarySample> samples;
  for (int i = 0; i < count; ++i) {
    // 12 V with a few microvolts of ripple.
    const double microvolts = static_cast<double>((i * 7919) % 11) - 5.0;
    samples.push_back({i + 1, i * 500LL, 12.0 + microvolts * 1e-6});
  }
  return samples;
}

TEST(SummaryTest, MergedSplitsGiveTheFiguresOfTheWhole) {
  const std::vector<SummarySample> samples = TwelveVoltsWithMicrovolts(10'000);
  const BreakTimes none;
  Summary whole;
  for (const SummarySample& s : samples) whole.Add(s, none);
  long double sum = 0, squares = 0;
  for (const SummarySample& s : samples) sum += static_cast<long double>(*s.value);
  const long double mean = sum / samples.size();
  for (const SummarySample& s : samples) {
    const long double difference = static_cast<long double>(*s.value) - mean;
    squares += difference * difference;
  }
  const double sd = static_cast<double>(std::sqrt(squares / (samples.size() - 1)));
  ASSERT_GT(sd, 1e-6);
  EXPECT_NEAR(whole.StandardDeviation(), sd, sd * 1e-6);

  for (const std::size_t split :
       {std::size_t{1}, std::size_t{17}, std::size_t{5000}, std::size_t{9999}}) {
    SCOPED_TRACE(split);
    Summary head, tail;
    for (std::size_t i = 0; i < samples.size(); ++i)
      (i < split ? head : tail).Add(samples[i], none);
    head.Append(tail, none);
    EXPECT_EQ(head.count, whole.count);
    EXPECT_EQ(head.min, whole.min);
    EXPECT_EQ(head.max, whole.max);
    EXPECT_NEAR(head.mean, whole.mean, 1e-12);
    EXPECT_NEAR(head.StandardDeviation(), sd, sd * 1e-6);
    // The seam's trapezoid counts once: the area of the whole.
    EXPECT_NEAR(head.area, whole.area, std::fabs(whole.area) * 1e-12);
    EXPECT_EQ(head.first.number, 1);
    EXPECT_EQ(head.last.number, 10'000);
  }
}

TEST(SummaryTest, BucketsCloseWhenTimeMovesOnAndNest) {
  SummaryPyramid pyramid;
  std::vector<SummaryRow> closed;
  const BreakTimes none;
  // 400 ms apart for a little over two level-1 buckets.
  const std::int64_t width1 = SummaryWidthMs(1);
  std::int64_t number = 0;
  for (std::int64_t ms = 0; ms <= 2 * width1; ms += 400)
    pyramid.Add({++number, ms, 1.0}, none, closed);
  std::int64_t level0 = 0, level1 = 0;
  for (const SummaryRow& row : closed) {
    level0 += row.level == 0 ? row.figures.count : 0;
    level1 += row.level == 1 ? row.figures.count : 0;
  }
  // Everything before the newest bucket of each level is closed.
  EXPECT_EQ(level1, 2 * width1 / 400);
  EXPECT_EQ(level0, 2 * width1 / 400);
  closed.clear();
  pyramid.Close(closed);
  ASSERT_EQ(closed.size(), static_cast<std::size_t>(kSummaryLevels));
  EXPECT_EQ(closed[0].figures.count, 1);
  EXPECT_EQ(closed.back().figures.count, number);

  // A clock set back gives the earlier bucket a row of its own, keyed by its
  // first sample.
  SummaryPyramid stepped;
  closed.clear();
  stepped.Add({1, SummaryWidthMs(0) + 500, 1.0}, none, closed);
  stepped.Add({2, 1000, 2.0}, none, closed);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].slot, 1);
  EXPECT_EQ(closed[0].figures.first.number, 1);
}

TEST(SummaryTest, NoAreaAcrossABreakAnOverRangeOrAStepBack) {
  BreakTimes breaks;
  breaks.Add(1200);
  const std::vector<SummarySample> samples = {
      {1, 0, 2.0},
      {2, 1000, 4.0},           // joined: 3 * 1000
      {3, 2000, 4.0},           // a break at 1200: none
      {4, 3000, std::nullopt},  // over range: none either side
      {5, 4000, 1.0},
      {6, 3500, 1.0},   // set back: none
      {7, 4500, 1.0}};  // joined: 1 * 1000
  Summary s;
  for (const SummarySample& sample : samples) s.Add(sample, breaks);
  EXPECT_DOUBLE_EQ(s.area, 3000.0 + 1000.0);
  EXPECT_EQ(s.over, 1);
  EXPECT_EQ(s.count, 6);
}

}  // namespace
}  // namespace ql::journal
