// The samples are paced by the clock, not by counting ticks: a timer that
// runs a little slow or uneven loses no sample over a day, and a machine
// that was suspended gets one sample when it wakes, not a burst of them.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "link/com_qv7300.h"
#include "support/fake_pace_clock.h"
#include "support/fake_serial_line.h"
#include "support/frame_builder.h"

namespace ql {
namespace {

using test_support::FakePaceClock;
using test_support::BlankFrame;
using test_support::FakeSerialLine;
using namespace std::chrono_literals;

// The meter link on a timer that is never on time: each tick comes 40 to
// 66 ms after the last, 53 ms on average, and the meter sends a frame about
// every 250 ms.
class PacedLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(link.Open(1), 1);
    link.SetPeriod(1s);
    link.EndPeriodNow();  // as a run starts
  }

  // One tick after `gap`; returns true iff it made a sample due, which is
  // then taken as the view takes it.
  bool TickAfter(PaceClock::duration gap) {
    clock.Advance(gap);
    if (++ticks % 5 == 0) line.Send(BlankFrame());
    const bool due = link.ReadFrame() == RX_READY && link.SampleDue();
    if (due) link.TakeSample();
    return due;
  }
  bool Tick() { return TickAfter(std::chrono::milliseconds(40 + random() % 27)); }

  FakeSerialLine line;
  FakePaceClock clock;
  CComQV7300 link{line, clock};
  std::mt19937 random{53};
  long long ticks = 0;
};

TEST_F(PacedLinkTest, ADayAtOneSecondHasOneSampleASecond) {
  const PaceClock::time_point end = clock.Now() + 24h;
  long long samples = 0;
  while (clock.Now() < end) samples += Tick() ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(samples), 86'400.0, 1.0);
}

TEST_F(PacedLinkTest, SuspendGivesOneSampleOnWakingAndThePaceGoesOnFromThere) {
  for (int i = 0; i < 200; ++i) Tick();
  // The machine sleeps for eight hours between two ticks.
  EXPECT_TRUE(TickAfter(8h));
  const PaceClock::time_point woke = clock.Now();
  // Nothing more is due until a whole period after waking.
  PaceClock::time_point next{};
  while (next == PaceClock::time_point{}) {
    if (Tick()) next = clock.Now();
  }
  EXPECT_GE(next - woke, 1s);
  EXPECT_LT(next - woke, 1s + 66ms);
  // Then one a second again.
  long long samples = 0;
  const PaceClock::time_point end = clock.Now() + 10min;
  while (clock.Now() < end) samples += Tick() ? 1 : 0;
  EXPECT_NEAR(static_cast<double>(samples), 600.0, 1.0);
}

// A tick that comes late ends its period late, but the next period ends
// where it would have: lateness is never added up.
TEST_F(PacedLinkTest, ALateTickDoesNotMoveTheNextSample) {
  // The run's first sample at 50 ms; nothing more up to 950 ms.
  ASSERT_TRUE(TickAfter(50ms));
  for (int i = 0; i < 18; ++i) ASSERT_FALSE(TickAfter(50ms));
  EXPECT_TRUE(TickAfter(300ms));   // due at 1050 ms, read at 1250 ms
  EXPECT_FALSE(TickAfter(750ms));  // 2000 ms
  EXPECT_TRUE(TickAfter(50ms));    // 2050 ms: on the first schedule
}

}  // namespace
}  // namespace ql
