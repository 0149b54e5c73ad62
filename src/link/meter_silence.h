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

namespace ql {

// The links are driven by a 50 ms tick.
inline constexpr std::chrono::milliseconds kLinkTick{50};
inline constexpr std::chrono::milliseconds kSilenceFloor{5000};

// How long a meter sampled every `periodTicks` ticks may be quiet before it
// is silent.
constexpr std::chrono::milliseconds SilenceLimit(int periodTicks) {
  return std::max(2 * static_cast<std::int64_t>(periodTicks) * kLinkTick, kSilenceFloor);
}

// True iff a meter quiet for `quiet` is silent.
constexpr bool MeterSilent(std::chrono::milliseconds quiet, int periodTicks) {
  return quiet > SilenceLimit(periodTicks);
}

// Counts the ticks since the link last took a frame.
class MeterSilence {
 public:
  // The quiet time counts from now.
  void Restart(std::uint64_t framesTaken) {
    m_frames = framesTaken;
    m_quietTicks = 0;
  }
  // One tick passed; `framesTaken` is the link's count so far.
  void Observe(std::uint64_t framesTaken) {
    if (framesTaken != m_frames) {
      m_frames = framesTaken;
      m_quietTicks = 0;
    } else if (m_quietTicks < kQuietCap) {
      ++m_quietTicks;
    }
  }
  bool Silent(int periodTicks) const { return MeterSilent(m_quietTicks * kLinkTick, periodTicks); }

 private:
  // Far above any period; keeps a run left for years from wrapping.
  static constexpr std::int64_t kQuietCap = std::int64_t{1} << 40;
  std::uint64_t m_frames = 0;
  std::int64_t m_quietTicks = 0;
};

}  // namespace ql
