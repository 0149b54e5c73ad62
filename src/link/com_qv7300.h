#pragma once
// The meter link: opens the serial line the meter is on (meter_port.h) and
// collects the 14-byte display frames it sends (frame_collector.h), pacing
// the samples by the monotonic clock (frame_pacer.h). What was
// received and dropped is counted in its drop report (drop_report.h).
//
// Each try of ReadFrame reads at most kReadSize of the queued bytes.
//
// Every byte read can also be handed, as read, to a byte tap (a capture of
// the raw stream).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/status.h"
#include "link/drop_report.h"
#include "link/frame_collector.h"
#include "link/frame_pacer.h"
#include "link/link_port.h"
#include "link/pace_clock.h"
#include "link/serial_line.h"

namespace ql {

// Results of ReadFrame.
inline constexpr int RX_READY = -11111;   // a frame was taken, or the period ended
inline constexpr int RX_WAIT = -88888;    // no complete frame yet, period running
inline constexpr int RX_NOPORT = -99999;  // no port chosen; nothing was read

// Told of every byte read from the line, in the pieces it was read, before
// any of it is searched. Called on the reader's thread, which must never
// wait: an implementation returns at once.
class ByteTap {
 public:
  virtual ~ByteTap() = default;
  virtual void Received(const std::uint8_t* bytes, std::size_t count) = 0;
};

class CComQV7300 {
 public:
  using MessageFn = LinkPort::MessageFn;

  static constexpr std::size_t kFrameSize = FrameCollector::kFrameSize;
  static constexpr std::size_t kCollectSize = FrameCollector::kSize;
  static constexpr std::size_t kReadSize = 2048;  // most bytes read by one try
  static constexpr int kMissedCap = FramePacer::kMissedCap;
  static constexpr int kReopenTicks = LinkPort::kReopenTicks;

  // `line` and `clock` must outlive this object.
  explicit CComQV7300(SerialLine& line, const PaceClock& clock = SteadyClock());
  ~CComQV7300();
  CComQV7300(const CComQV7300&) = delete;
  CComQV7300& operator=(const CComQV7300&) = delete;

  // Where "Failed to Open ComPort" goes. Without one the message is dropped.
  void SetMessageFn(MessageFn fn) { m_port.SetMessageFn(std::move(fn)); }

  // Opens port number `port` (1 = COM1; above 4 the TELNET device) and sets
  // the line up. Returns 1 on success, 0 on failure. Nothing read before
  // is kept: no frame to repeat, no bytes to join, no period missed.
  [[nodiscard]] int Open(int port);
  // Closes the port if open: DTR low, RTS as it was, queues purged.
  void Close() { m_port.Close(); }

  // The view's port choice, numbered as Open numbers it (1 = COM1); below
  // 1: no port, nothing is read.
  int Port() const { return m_portNumber; }
  void SetPort(int number) { m_portNumber = number; }

  // `reporter` (may be null) must outlive this object or be replaced first.
  void SetDropReporter(DropReporter* reporter) { m_report.SetReporter(reporter); }
  const LinkCounters& Counters() const { return m_report.Counters(); }
  // `tap` (may be null) must outlive this object or be replaced first.
  void SetByteTap(ByteTap* tap) { m_tap = tap; }

  // Drains the queued bytes, takes the oldest complete frame (LastFrame)
  // and paces the samples. Returns RX_READY, RX_WAIT or RX_NOPORT.
  int ReadFrame();
  // The latest complete frame, 14 bytes; empty until the first.
  const std::string& LastFrame() const { return m_frame; }

  // Pacing: see FramePacer. `clock` must outlive this object or be
  // replaced first.
  void SetPaceClock(const PaceClock& clock) { m_pacer.SetClock(clock); }
  const PaceClock& Clock() const { return m_pacer.Clock(); }
  void EndPeriodNow() { m_pacer.EndPeriodNow(); }
  void RestartPeriod() { m_pacer.RestartPeriod(); }
  bool SampleDue() const { return m_pacer.SampleDue(); }
  void TakeSample() { m_pacer.TakeSample(); }
  std::chrono::milliseconds Period() const { return m_pacer.Period(); }
  void SetPeriod(std::chrono::milliseconds period) { m_pacer.SetPeriod(period); }
  FramePacer::Duration TimeLeft() const { return m_pacer.TimeLeft(); }
  void SetTimeLeft(FramePacer::Duration left) { m_pacer.SetTimeLeft(left); }
  int MissedPeriods() const { return m_pacer.Missed(); }
  bool FrameSeen() const { return m_pacer.FrameSeen(); }

  // True while the port is open and configured.
  bool Connected() const { return m_port.Connected(); }
  // Returns true iff the carrier-detect line is on (false when unknown).
  bool CarrierDetect() { return m_port.CarrierDetect(); }
  // The line's modem-status inputs; nullopt when closed or where the device
  // has none.
  std::optional<ModemInputs> ReadModemInputs() const { return m_port.ReadModemInputs(); }
  // Returns true iff the line was lost (hang-up, device gone) since Open.
  bool LineLost() const { return m_port.Lost(); }
  // Call once a tick while the line is lost (see LinkPort::TryReopen).
  // Returns true iff the line is back: the bytes collected before the loss
  // dropped (they never join the bytes after it), and no frame from before
  // the loss left to be repeated.
  bool TryReopen();
  // The device name Open built: "COM%d" or "\\.\TELNET".
  const std::string& DeviceName() const { return m_port.DeviceName(); }
  // Why the last Open failed; ok() after a successful one.
  const Status& LastOpenStatus() const { return m_port.LastOpenStatus(); }
  // Number of bytes collected and not yet taken as (or dropped with) a frame.
  std::size_t Collected() const { return m_collector.Count(); }

 private:
  // Reads what the line has queued (at most kReadSize) into the collector.
  void Collect();
  // Drops what was read: the bytes collected, the last frame, the pacing's
  // memory of frames seen and missed.
  void ForgetStream();

  LinkPort m_port;
  DropReport m_report;
  FrameCollector m_collector{m_report};
  FramePacer m_pacer;
  ByteTap* m_tap = nullptr;
  std::string m_frame;
  int m_portNumber = 1;
};

// The view's port-settings record. The port is kept as the settings file
// keeps it, 0 = COM1; CQarnView::PortNumber() is the one place it becomes
// the number the link and the user see.
struct CRScom {
  int m_nComPort = 1;    // 0 = COM1 .. 3 = COM4
  int m_nSampling = 20;  // sampling code: the period in units of 50 ms
};

}  // namespace ql
