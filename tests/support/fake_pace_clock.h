#pragma once
// A pacing clock that stands still until the test moves it: a tick of the
// view or the link is "move 50 ms, then tick", and a suspended machine is
// one long move.

#include <chrono>

#include "link/pace_clock.h"
#include "run/ids.h"

namespace ql::test_support {

// The view's timer tick.
inline constexpr std::chrono::milliseconds kTick{kViewTimerMs};

class FakePaceClock : public PaceClock {
 public:
  time_point Now() const override { return now_; }
  void Advance(duration by) { now_ += by; }
  // One tick of the view's 50 ms timer.
  void Tick() { Advance(kTick); }

 private:
  time_point now_{};
};

}  // namespace ql::test_support
