/*
 * Reads one device through a CComQV7300 link whose line is built with a lambda that returns the
 * given path for any name asked. Tick drains every ready frame, counts those DecodeLcdFrame
 * accepts and keeps their trimmed display and unit text as the last reading.
 */
#include "ports/port_listener.h"

#include <chrono>
#include <string_view>
#include <utility>

namespace ql {

namespace {

// A sampling period that never ends, so that RX_READY always means a frame
// was taken.
constexpr std::chrono::hours kNeverEnding{24 * 365 * 10};

std::string Trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(' ') + 1 - begin));
}

}  // namespace

PortListener::PortListener(std::string devicePath)
    : m_line([path = std::move(devicePath)](const std::string&) { return path; }),
      m_link(m_line) {}

PortListener::~PortListener() { Close(); }

Status PortListener::Open() {
  m_link.SetTimeLeft(kNeverEnding);
  // A 0 from Open means failure, and the status it recorded is returned instead of Ok.
  if (m_link.Open(1) == 0) return m_link.LastOpenStatus();
  return Status::Ok();
}

void PortListener::Tick() {
  while (m_link.ReadFrame() == RX_READY) {
    if (!DecodeLcdFrame(m_link.LastFrame(), [this] { return m_link.CarrierDetect(); }, m_texts)) {
      continue;
    }
    m_frames += 1;
    m_last = Trimmed(m_texts.display) + " " + Trimmed(m_texts.unit);
  }
}

void PortListener::Close() { m_link.Close(); }

}  // namespace ql
