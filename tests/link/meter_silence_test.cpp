// The one rule for a silent meter: quiet for longer than two sampling
// periods and never less than 5 s, timed on the pacing clock.

#include <gtest/gtest.h>

#include <chrono>

#include "link/meter_silence.h"

namespace ql {
namespace {

using namespace std::chrono_literals;

TEST(MeterSilenceTest, LimitIsTwoPeriodsButNeverBelowFiveSeconds) {
  struct Case {
    std::chrono::milliseconds period;
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {50ms, 5s},        // one tick: no word after 100 ms
      {500ms, 5s},       // the fastest choice
      {2500ms, 5s},      // exactly the floor
      {2550ms, 5100ms},  // just above it: two periods
      {5s, 10s},         // two periods
      {10s, 20s},        // frames 10 s apart are not a silent meter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period.count());
    EXPECT_EQ(SilenceLimit(c.period), c.limit);
    EXPECT_FALSE(MeterSilent(c.limit, c.period));
    EXPECT_TRUE(MeterSilent(c.limit + 1ms, c.period));
  }
}

TEST(MeterSilenceTest, TimeWithoutAFrameCountsTowardsTheLimitAndAFrameResetsIt) {
  constexpr std::chrono::milliseconds kPeriod = 10s;  // 20 s allowed
  const PaceClock::time_point t0{};
  MeterSilence silence;
  silence.Restart(7, t0);
  silence.Observe(7, t0 + 19s);
  EXPECT_FALSE(silence.Silent(kPeriod, t0 + 20s));
  EXPECT_TRUE(silence.Silent(kPeriod, t0 + 20001ms));

  silence.Observe(8, t0 + 21s);  // a frame
  EXPECT_FALSE(silence.Silent(kPeriod, t0 + 21s));
  silence.Observe(8, t0 + 30s);  // no new frame: the quiet goes on from 21 s
  EXPECT_TRUE(silence.Silent(kPeriod, t0 + 42s));
  // The same quiet at a faster sampling is silent sooner; a restart forgets it.
  EXPECT_TRUE(silence.Silent(500ms, t0 + 27s));
  silence.Restart(8, t0 + 27s);
  EXPECT_FALSE(silence.Silent(500ms, t0 + 27s));
}

}  // namespace
}  // namespace ql
