#pragma once
// Paces the meter link's samples by a countdown of 50 ms ticks. A period
// that ends makes a sample due: at once when a frame ends it, else on the
// next read. Two silent periods still repeat the last frame; from the third
// on no sample is due until the meter sends again.

#include <limits>

namespace ql {

class FramePacer {
 public:
  static constexpr int kMissedCap = 1000;  // Missed() stops here

  // One tick off the running period; saturates, so a link left idle for
  // years never wraps the countdown.
  void Tick() {
    if (m_countdown > std::numeric_limits<int>::min()) --m_countdown;
  }
  // The next read ends the period at once.
  void EndPeriodNow() { m_countdown = 0; }
  // A full period starts now.
  void RestartPeriod() { m_countdown = m_periodTicks; }
  // True iff a period ended with a sample due that was not taken yet.
  bool SampleDue() const { return m_sampleDue; }
  // The due sample was recorded (or is not wanted): none is due until the
  // next period ends.
  void TakeSample() { m_sampleDue = false; }

  // Ticks per sampling period.
  int PeriodTicks() const { return m_periodTicks; }
  void SetPeriodTicks(int ticks) { m_periodTicks = ticks; }
  // Ticks left in the current period; at or below 0 the next read ends it.
  int Countdown() const { return m_countdown; }
  void SetCountdown(int ticks) { m_countdown = ticks; }
  // Consecutive periods without a frame, 0 .. kMissedCap.
  int Missed() const { return m_missed; }
  // True iff a frame arrived during the current period.
  bool FrameSeen() const { return m_frameSeen; }

  bool PeriodOver() const { return m_countdown <= 0; }
  // A frame was taken; if the period is over it ends with the sample due.
  void FrameTaken();
  // Ends the period in which the last read found no frame.
  void EndPeriod();
  // Nothing from before a gap in the stream counts: no frame seen or
  // missed, no sample due.
  void Forget();

 private:
  int m_periodTicks = 16;
  int m_countdown = 0;
  int m_missed = 0;
  bool m_frameSeen = false;
  bool m_sampleDue = false;
};

}  // namespace ql
