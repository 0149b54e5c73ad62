// The one rule for a silent meter: quiet for longer than two sampling
// periods and never less than 5 s, counted in the link's 50 ms ticks.

#include <gtest/gtest.h>

#include <chrono>

#include "link/meter_silence.h"

namespace ql {
namespace {

using namespace std::chrono_literals;

TEST(MeterSilenceTest, LimitIsTwoPeriodsButNeverBelowFiveSeconds) {
  struct Case {
    int periodTicks;
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {1, 5s},      // a period of one tick: no word after 100 ms
      {10, 5s},     // 500 ms
      {50, 5s},     // 2.5 s: exactly the floor
      {51, 5100ms}, // just above it: two periods
      {100, 10s},   // 5 s
      {200, 20s},   // 10 s: frames 10 s apart are not a silent meter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.periodTicks);
    EXPECT_EQ(SilenceLimit(c.periodTicks), c.limit);
    EXPECT_FALSE(MeterSilent(c.limit, c.periodTicks));
    EXPECT_TRUE(MeterSilent(c.limit + 1ms, c.periodTicks));
  }
}

TEST(MeterSilenceTest, TicksWithoutAFrameCountTowardsTheLimitAndAFrameResetsThem) {
  constexpr int kPeriod = 200;  // 10 s: 400 quiet ticks allowed
  MeterSilence silence;
  silence.Restart(7);
  for (int tick = 0; tick < 400; ++tick) silence.Observe(7);
  EXPECT_FALSE(silence.Silent(kPeriod));
  silence.Observe(7);
  EXPECT_TRUE(silence.Silent(kPeriod));

  silence.Observe(8);  // a frame
  EXPECT_FALSE(silence.Silent(kPeriod));
  for (int tick = 0; tick < 401; ++tick) silence.Observe(8);
  EXPECT_TRUE(silence.Silent(kPeriod));
  // The same quiet at a faster sampling is silent too; a restart forgets it.
  EXPECT_TRUE(silence.Silent(10));
  silence.Restart(8);
  EXPECT_FALSE(silence.Silent(10));
}

}  // namespace
}  // namespace ql
