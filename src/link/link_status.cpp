/*
 * Builds the link status a user reads. ReadLinkStatus first brings a FrameAge up to date from the
 * link's frame count. Only while the line is connected and not lost does it judge silence, by the
 * shared MeterSilent rule, and it bundles that with the counters, the frame age and the modem
 * inputs. LinkStatusFields turns the status into ten labelled text values, and LinkStatusLine
 * joins their keys and values into one line. FrameAge must be shown the count on every tick, since
 * a frame is noticed only when the count changes.
 */
#include "link/link_status.h"

#include <cstdio>

#include "link/meter_silence.h"

namespace ql {

namespace {

std::string Count(std::uint64_t value) { return std::to_string(value); }

std::string Age(const std::optional<double>& seconds) {
  if (!seconds) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fs", *seconds);
  return text;
}

std::string YesNo(const std::optional<bool>& flag) {
  if (!flag) return "n/a";
  return *flag ? "yes" : "no";
}

std::string Input(const std::optional<ModemInputs>& modem, bool ModemInputs::*input) {
  if (!modem) return "n/a";
  // A pointer to member picks which input to read, so cd, dsr and cts share one formatter.
  return (*modem).*input ? "on" : "off";
}

}  // namespace

void FrameAge::Observe(std::uint64_t framesTaken, Clock::time_point now) {
  if (!m_since) m_since = now;
  // A frame is dated by the call that saw the count change, not by its arrival, so two frames
  // between calls note one time.
  if (framesTaken == m_frames) return;
  m_frames = framesTaken;
  m_lastFrame = now;
}

std::optional<double> FrameAge::SecondsSince(Clock::time_point now) const {
  if (!m_lastFrame) return std::nullopt;
  return std::chrono::duration<double>(now - *m_lastFrame).count();
}

FrameAge::Clock::duration FrameAge::QuietFor(Clock::time_point now) const {
  if (m_lastFrame) return now - *m_lastFrame;
  // Before the first Observe there is no start, so the quiet time reads zero.
  return m_since ? now - *m_since : Clock::duration::zero();
}

LinkStatus ReadLinkStatus(const CComQV7300& link, FrameAge& age, FrameAge::Clock::time_point now) {
  age.Observe(link.Counters().framesTaken, now);
  std::optional<bool> silent;
  if (link.Connected() && !link.LineLost()) {
    silent = MeterSilent(std::chrono::duration_cast<std::chrono::milliseconds>(age.QuietFor(now)),
                         link.Period());
  }
  return {link.Counters(), age.SecondsSince(now), silent, link.ReadModemInputs()};
}

std::vector<LinkStatusField> LinkStatusFields(const LinkStatus& status) {
  const LinkCounters& c = status.counters;
  return {
      {"received", "Bytes received", Count(c.bytesReceived)},
      {"frames", "Frames taken", Count(c.framesTaken)},
      {"skipped", "Bytes skipped searching", Count(c.bytesSkipped)},
      {"cut", "Bytes dropped by the backlog cut", Count(c.bytesCut)},
      {"overflowed", "Bytes dropped by overflow", Count(c.bytesOverflowed)},
      {"last-frame", "Since the last frame", Age(status.secondsSinceFrame)},
      {"silent", "Meter silent", YesNo(status.meterSilent)},
      {"cd", "Carrier detect (CD)", Input(status.modem, &ModemInputs::cd)},
      {"dsr", "Data set ready (DSR)", Input(status.modem, &ModemInputs::dsr)},
      {"cts", "Clear to send (CTS)", Input(status.modem, &ModemInputs::cts)},
  };
}

std::string LinkStatusLine(const LinkStatus& status) {
  std::string line;
  for (const LinkStatusField& field : LinkStatusFields(status)) {
    if (!line.empty()) line.push_back(' ');
    line += field.key;
    line.push_back('=');
    line += field.value;
  }
  return line;
}

}  // namespace ql
