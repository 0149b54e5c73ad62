/*
 * Drives the meter link. Open and TryReopen drop the collected bytes, the last frame and the
 * pacer's memory. ReadFrame repeatedly moves queued bytes from the port into the collector, then
 * either takes a frame or ends the pacing period.
 */
#include "link/com_qv7300.h"

#include <span>

namespace ql {

CComQV7300::CComQV7300(SerialLine& line, const PaceClock& clock) : m_port(line), m_pacer(clock) {}

CComQV7300::~CComQV7300() { Close(); }

int CComQV7300::Open(int port) {
  ForgetStream();
  return m_port.Open(port).ok() ? 1 : 0;
}

bool CComQV7300::TryReopen() {
  if (!m_port.TryReopen()) return false;
  ForgetStream();
  return true;
}

void CComQV7300::ForgetStream() {
  m_collector.Clear();
  m_frame.clear();
  m_pacer.Forget();
}

int CComQV7300::ReadFrame() {
  // The number set by SetPort alone decides this, whatever Open was given.
  if (m_portNumber < 1) return RX_NOPORT;
  // At most three collect tries per call. A frame or an ended period returns RX_READY at once;
  // otherwise the third try returns RX_WAIT.
  for (int tries = 0;;) {
    Collect();
    if (m_collector.TakeFrame(m_frame)) {
      m_pacer.FrameTaken();
      return RX_READY;
    }
    if (m_pacer.PeriodOver()) {
      m_pacer.EndPeriod();
      return RX_READY;
    }
    if (++tries >= 3) return RX_WAIT;
  }
}

void CComQV7300::Collect() {
  const std::size_t wanted = m_port.Waiting(kReadSize);
  if (wanted == 0) return;
  const std::span<std::uint8_t> room = m_collector.Room(wanted);
  const std::size_t got = m_port.Read(room);
  // The tap sees only the bytes actually read, before the collector counts them.
  if (m_tap != nullptr && got != 0) m_tap->Received(room.data(), got);
  m_collector.Added(got);
}

}  // namespace ql
