#include "link/frame_pacer.h"

#include <algorithm>

namespace ql {

void FramePacer::FrameTaken() {
  m_missed = 0;
  m_frameSeen = true;
  if (PeriodOver()) {
    m_sampleDue = true;
    m_countdown = m_periodTicks;
    m_frameSeen = false;
  }
}

void FramePacer::EndPeriod() {
  m_countdown = m_periodTicks;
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
