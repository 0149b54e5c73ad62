// The 24-hour run at 500 ms sampling (1,728,000 ticks), in the trend graph
// form. Labelled `long`: ctest -L long, or under valgrind:
//   valgrind --leak-check=full build/<preset>/tests/reliability/reliability_long_tests
// The heap a line of this day costs is measured by bench_long_run.

#include <gtest/gtest.h>

#include <cstdio>

#include "graph/display_form.h"
#include "reliability/long_run.h"

namespace ql::test_support {
namespace {

TEST(LongRunDayTest, DayOfSamplingIntoTheTrendGraph) {
  constexpr long long kTicks = 24LL * LongRun::kTicksPerHour;
  constexpr int kSamples = static_cast<int>((kTicks + 9) / 10);  // the first at once, then every 10
  LongRun run(FORM_LINE);
  run.Ticks(kTicks - run.ticks);

  EXPECT_EQ(run.view->Lines().Count(), kSamples);
  EXPECT_TRUE(run.host.messages.empty());
  std::printf("%d lines, %lld panel operations\n", kSamples, run.host.panel.ops);
  run.view->OnRunStop();
  EXPECT_EQ(run.view->LineCount(), kSamples);
}

}  // namespace
}  // namespace ql::test_support
