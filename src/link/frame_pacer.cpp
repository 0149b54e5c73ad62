#include "link/frame_pacer.h"

#include <algorithm>

namespace ql {

void FramePacer::StartNextPeriod() {
  const PaceClock::time_point now = m_clock->Now();
  // A whole period or more that went by unread is not made up: the next
  // period runs from now.
  m_deadline = m_deadline && *m_deadline + m_period > now ? *m_deadline + m_period : now + m_period;
}

void FramePacer::FrameTaken() {
  m_missed = 0;
  m_frameSeen = true;
  if (PeriodOver()) {
    m_sampleDue = true;
    StartNextPeriod();
    m_frameSeen = false;
  }
}

void FramePacer::EndPeriod() {
  StartNextPeriod();
  m_missed = m_frameSeen ? 0 : std::min(m_missed + 1, kMissedCap);
  m_frameSeen = false;
  m_sampleDue = m_missed < 3;
}

void FramePacer::Forget() {
  m_missed = 0;
  m_frameSeen = false;
  m_sampleDue = false;
}

}  // namespace ql
