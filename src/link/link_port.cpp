#include "link/link_port.h"

#include <algorithm>
#include <utility>

namespace ql {

namespace {

constexpr const char* kOpenFailedText = "Failed to Open ComPort";
constexpr const char* kTelnetDevice = "\\\\.\\TELNET";
constexpr LineFormat kMeterFormat{2400, 8, 0, 0};

std::string OpenFailureDetail(const Status& status) {
  std::string detail = status.reason();
  if (status.code() == Status::Code::kDenied) {
    detail +=
        " (a serial device needs membership in the \"dialout\" group: "
        "sudo usermod -aG dialout $USER, then log in again)";
  }
  return detail;
}

}  // namespace

std::string PortNameOfNumber(int port) {
  // Port numbers saturate at 0 and 255, so that a large number still means
  // "above 4" and a negative one never becomes a valid port.
  const int number = std::clamp(port, 0, 255);
  return number <= 4 ? "COM" + std::to_string(number) : kTelnetDevice;
}

Status LinkPort::Open(int port) {
  m_device = PortNameOfNumber(port);
  m_lost = false;
  Status status = m_line.Open(m_device);
  if (!status.ok()) {
    m_openStatus = std::move(status);
    if (m_message) m_message(kOpenFailedText, OpenFailureDetail(m_openStatus));
    return m_openStatus;
  }
  m_line.Purge();
  m_connected = SetupLine();
  if (m_connected) {
    m_openStatus = Status::Ok();
  } else {
    m_line.Close();
    m_openStatus = Status::Invalid(m_device + ": the line format was not accepted");
  }
  return m_openStatus;
}

bool LinkPort::SetupLine() {
  const bool accepted = m_line.SetFormat(kMeterFormat);
  // The meter takes its supply from DTR and RTS, so both go up whether or
  // not the format was accepted; DTR first.
  m_line.SetDtr(true);
  m_line.SetRts(true);
  return accepted;
}

void LinkPort::Close() {
  if (m_connected) ClosePort();
}

void LinkPort::ClosePort() {
  m_connected = false;
  m_line.SetDtr(false);  // RTS stays as it is
  m_line.Purge();
  m_line.Close();
}

bool LinkPort::TryReopen() {
  if (!m_lost) return false;
  if (m_connected) ClosePort();
  if (--m_reopenWait > 0) return false;
  m_reopenWait = kReopenTicks;
  if (!m_line.Reopen().ok()) return false;
  m_line.Purge();
  if (!SetupLine()) {
    m_line.Close();
    return false;
  }
  m_connected = true;
  m_lost = false;
  return true;
}

std::size_t LinkPort::Waiting(std::size_t most) {
  if (m_lost || !m_line.IsOpen()) return 0;
  const std::optional<std::size_t> queued = m_line.Queued();
  if (!queued) {
    m_lost = true;
    m_reopenWait = kReopenTicks;
    return 0;
  }
  return std::min(*queued, most);
}

std::size_t LinkPort::Read(std::span<std::uint8_t> into) {
  return std::min(m_line.Read(into.data(), into.size()), into.size());
}

bool LinkPort::CarrierDetect() { return m_line.IsOpen() && m_line.CarrierDetect(); }

std::optional<ModemInputs> LinkPort::ReadModemInputs() const {
  return m_line.IsOpen() ? m_line.ReadModemInputs() : std::nullopt;
}

}  // namespace ql
