#pragma once
// Paces the meter link's samples by the monotonic clock (pace_clock.h). A
// period that ends makes a sample due: at once when a frame ends it, else on
// the next read. Two silent periods still repeat the last frame; from the
// third on no sample is due until the meter sends again.
//
// Each period ends one period after the last one ended, not after the read
// that noticed it, so reads that come a little late lose no time: a day at
// 1 s has its 86 400 samples. A read that comes a whole period late or more
// (the machine was suspended, the program stalled) ends one period and the
// next starts from it: the time lost is not made up in a burst of samples.

#include <chrono>
#include <optional>

#include "link/pace_clock.h"

namespace ql {

class FramePacer {
 public:
  using Duration = PaceClock::duration;
  static constexpr int kMissedCap = 1000;  // Missed() stops here

  // `clock` must outlive the pacer or be replaced first.
  explicit FramePacer(const PaceClock& clock) : m_clock(&clock) {}
  void SetClock(const PaceClock& clock) { m_clock = &clock; }
  const PaceClock& Clock() const { return *m_clock; }

  // The next read ends the period at once, and the next period runs from
  // that read.
  void EndPeriodNow() { m_deadline.reset(); }
  // A full period starts now.
  void RestartPeriod() { m_deadline = m_clock->Now() + m_period; }
  // True iff a period ended with a sample due that was not taken yet.
  bool SampleDue() const { return m_sampleDue; }
  // The due sample was recorded (or is not wanted): none is due until the
  // next period ends.
  void TakeSample() { m_sampleDue = false; }

  // The sampling period.
  std::chrono::milliseconds Period() const { return m_period; }
  void SetPeriod(std::chrono::milliseconds period) { m_period = period; }
  // Time left in the current period; at or below 0 the next read ends it.
  Duration TimeLeft() const { return m_deadline ? *m_deadline - m_clock->Now() : Duration::zero(); }
  void SetTimeLeft(Duration left) { m_deadline = m_clock->Now() + left; }
  // Consecutive periods without a frame, 0 .. kMissedCap.
  int Missed() const { return m_missed; }
  // True iff a frame arrived during the current period.
  bool FrameSeen() const { return m_frameSeen; }

  bool PeriodOver() const { return !m_deadline || m_clock->Now() >= *m_deadline; }
  // A frame was taken; if the period is over it ends with the sample due.
  void FrameTaken();
  // Ends the period in which the last read found no frame.
  void EndPeriod();
  // Nothing from before a gap in the stream counts: no frame seen or
  // missed, no sample due.
  void Forget();

 private:
  // The period that is over is followed by the next.
  void StartNextPeriod();

  const PaceClock* m_clock;
  std::chrono::milliseconds m_period{1000};
  // When the running period ends; none: at the next read.
  std::optional<PaceClock::time_point> m_deadline;
  int m_missed = 0;
  bool m_frameSeen = false;
  bool m_sampleDue = false;
};

}  // namespace ql
