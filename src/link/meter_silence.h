#pragma once
// The one rule for a silent meter, which every face tells the same way: the
// measuring window's indicator, the journal's "meter silent" and "meter heard
// again" events, `log`'s notices on stderr and the link status.
//
// A meter is silent once no frame came for longer than two sampling periods,
// and never sooner than 5 s. Two periods: the link takes one frame a period,
// so a meter sampled every 10 s is quiet for up to 10 s between frames
// without being silent. 5 s at the least: a frame lost to noise or a meter
// busy changing range is not worth a word, and a user at a terminal is not
// told after a fraction of a second.

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "link/pace_clock.h"

namespace ql {

inline constexpr std::chrono::milliseconds kSilenceFloor{5000};

// How long a meter sampled every `period` may be quiet before it is silent.
constexpr std::chrono::milliseconds SilenceLimit(std::chrono::milliseconds period) {
  return std::max(2 * period, kSilenceFloor);
}

// True iff a meter quiet for `quiet` is silent.
constexpr bool MeterSilent(std::chrono::milliseconds quiet, std::chrono::milliseconds period) {
  return quiet > SilenceLimit(period);
}

// Times, on the pacing clock, how long the link has taken no frame.
class MeterSilence {
 public:
  // The quiet time counts from `now`.
  void Restart(std::uint64_t framesTaken, PaceClock::time_point now) {
    m_frames = framesTaken;
    m_since = now;
  }
  // A tick at `now`; `framesTaken` is the link's count so far.
  void Observe(std::uint64_t framesTaken, PaceClock::time_point now) {
    if (framesTaken != m_frames) Restart(framesTaken, now);
  }
  bool Silent(std::chrono::milliseconds period, PaceClock::time_point now) const {
    return MeterSilent(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_since),
                       period);
  }

 private:
  std::uint64_t m_frames = 0;
  PaceClock::time_point m_since{};
};

}  // namespace ql
