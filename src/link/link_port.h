#pragma once
// The serial port the meter is on: opened by its port number, set to the
// meter's line format (2400 baud, 8N1) with DTR and RTS raised (the meter
// takes its supply from them), and only ever read.
//
// A lost line (hang-up, device gone) gives no bytes until the next Open, or
// until TryReopen finds the device back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/status.h"
#include "link/serial_line.h"

namespace ql {

// The name port `port` is opened by, as the user knows it: COM1 to COM4,
// the TELNET device above 4.
std::string PortNameOfNumber(int port);

class LinkPort {
 public:
  // Shows a message box: the system's text and an optional detail line.
  using MessageFn = std::function<void(std::string_view text, std::string_view detail)>;

  static constexpr int kReopenTicks = 20;  // a lost line is tried about once a second

  // `line` must outlive this object.
  explicit LinkPort(SerialLine& line) : m_line(line) {}
  LinkPort(const LinkPort&) = delete;
  LinkPort& operator=(const LinkPort&) = delete;

  // Where "Failed to Open ComPort" goes. Without one the message is dropped.
  void SetMessageFn(MessageFn fn) { m_message = std::move(fn); }

  // Opens port number `port` (1 = COM1; above 4 the TELNET device) and sets
  // the line up. Returns why it could not, if it could not.
  Status Open(int port);
  // Closes the port if open: DTR low, RTS as it was, queues purged.
  void Close();
  // Call once a tick while the line is lost. The dead line is closed at the
  // first call (so that the kernel can give its device name back to the
  // device when it returns); every kReopenTicks calls the same device is
  // tried again, quietly and without waiting (SerialLine::Reopen). Returns
  // true iff the line is back, set up as Open sets it up.
  bool TryReopen();

  // Number of bytes waiting, at most `most`; 0 when closed or lost. A line
  // that reports a hang-up is lost from then on.
  std::size_t Waiting(std::size_t most);
  // Reads at most `into.size()` of the waiting bytes. Returns the number read.
  std::size_t Read(std::span<std::uint8_t> into);

  // True while open and configured.
  bool Connected() const { return m_connected; }
  // True iff the line was lost (hang-up, device gone) since Open.
  bool Lost() const { return m_lost; }
  // True iff the carrier-detect line is on (false when unknown).
  bool CarrierDetect();
  // The line's modem-status inputs; nullopt when closed or where the device
  // has none.
  std::optional<ModemInputs> ReadModemInputs() const;
  // The device name Open built: "COM%d" or "\\.\TELNET".
  const std::string& DeviceName() const { return m_device; }
  // Why the last Open failed; ok() after a successful one.
  const Status& LastOpenStatus() const { return m_openStatus; }

 private:
  // Sets the meter's line format and raises DTR and RTS. Returns true iff
  // the format was accepted.
  bool SetupLine();
  void ClosePort();

  SerialLine& m_line;
  MessageFn m_message;
  std::string m_device;
  Status m_openStatus;
  bool m_connected = false;
  bool m_lost = false;
  int m_reopenWait = 0;  // TryReopen calls until the next try of a lost line
};

}  // namespace ql
