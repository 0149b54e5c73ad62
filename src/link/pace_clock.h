#pragma once
// The monotonic clock that paces the samples. A sampling period is a span
// of this clock, never a count of timer ticks: a tick that comes late or
// early moves no sample, and a change of the wall clock moves none either.
// The real one is std::chrono::steady_clock; tests give a clock they move
// by hand.

#include <chrono>

namespace ql {

class PaceClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  virtual ~PaceClock() = default;
  virtual time_point Now() const = 0;
};

class SteadyPaceClock final : public PaceClock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
};

// The process's one steady clock, which both faces pace by.
inline const PaceClock& SteadyClock() {
  static const SteadyPaceClock clock;
  return clock;
}

}  // namespace ql
