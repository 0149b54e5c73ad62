// What the view tells its recording sinks (the journal first): each
// recorded sample with its wall time and part, and the run's events, to
// every sink in turn. The list's own behaviour does not depend on them.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/blanks.h"
#include "decode/base_unit.h"
#include "run/ids.h"
#include "run/qarn_view.h"
#include "run/settings_tables.h"

namespace ql {

namespace {

// The reading as the display showed it: the decoder holds it in single
// precision, so it is rounded back to the display's decimals (1.234, not
// 1.23399996757507).
double DisplayedValue(const Reading& reading) {
  const auto value = static_cast<double>(reading.value);
  if (reading.decimals < 0 || reading.decimals > 3) return value;
  const double scale = std::pow(10.0, reading.decimals);
  return std::round(value * scale) / scale;
}

}  // namespace

WallClock& CQarnView::RunClock() {
  return !m_recording.sinks.empty() && m_recording.clock ? *m_recording.clock : m_clock;
}

long long CQarnView::SamplingMs() const { return SamplingPeriod(m_rsCom.m_nSampling).count(); }

void CQarnView::JournalBeginRun() {
  m_bJournalPartOpen = 0;
  m_bSilenceTold = 0;
  if (m_recording.sinks.empty() || !m_recording.clock) return;
  const WallTime start = m_recording.clock->Now();
  RunInfo info;
  info.program_version = m_recording.programVersion;
  info.face = m_recording.face;
  info.device_path = m_recording.devicePath ? m_recording.devicePath() : std::string();
  info.port_name = m_link.DeviceName();
  info.sampling_ms = SamplingMs();
  info.db_reference = m_nDbRefOhm;
  for (JournalSink* sink : m_recording.sinks) sink->BeginRun(info, start);
  const RunEvent started{RunEventKind::kStart, start, {}};
  for (JournalSink* sink : m_recording.sinks) sink->Event(started);
}

void CQarnView::JournalRecord(const Reading& reading, WallTime time, const char* line) {
  if (m_recording.sinks.empty() || !m_recording.clock) return;
  JournalSample sample;
  sample.time = time;
  if (!reading.overRange) sample.value = DisplayedValue(reading);
  sample.list_line = line;
  if (!m_bJournalPartOpen) {
    PartInfo& part = m_journalPart;
    part.function = TrimBlanks(reading.label);
    // The unit as the list line writes it, with the micro sign.
    part.unit = TrimBlanks(std::string_view(m_lcd.unit, strnlen(m_lcd.unit, sizeof m_lcd.unit)));
    std::replace(part.unit.begin(), part.unit.end(), 'u', kMicroSign);
    // An overload tells no range: a part it starts has none.
    part.range = reading.overload ? std::string() : RangeText(reading.classLetter, reading.decimals);
    BaseUnit base = BaseUnitOf(part.unit);
    part.base_unit = std::move(base.unit);
    part.factor = base.factor;
  }
  sample.part = m_journalPart;
  for (JournalSink* sink : m_recording.sinks) sink->Record(sample);
  m_bJournalPartOpen = 1;
}

void CQarnView::JournalEvent(RunEventKind kind, std::string detail) {
  if (m_recording.sinks.empty() || !m_recording.clock) return;
  const RunEvent event{kind, m_recording.clock->Now(), std::move(detail)};
  for (JournalSink* sink : m_recording.sinks) sink->Event(event);
}

void CQarnView::JournalListCleared(const char* why) {
  // Only a list that holds lines of this run ends a part; a clearing on
  // every tick without a function would otherwise flood the journal.
  if (!m_bJournalPartOpen) return;
  m_bJournalPartOpen = 0;
  JournalEvent(RunEventKind::kListCleared, why);
}

void CQarnView::JournalMeterSilence() {
  const std::uint64_t frames = m_link.Counters().framesTaken;
  if (m_bSilenceTold) {
    // Heard again only by a frame: a pause or a lost line ends no silence.
    if (frames == m_nSilentFrames) return;
    m_bSilenceTold = 0;
    JournalEvent(RunEventKind::kMeterHeardAgain);
  } else if (MeterStateNow() == MeterState::kSilent) {
    m_bSilenceTold = 1;
    m_nSilentFrames = frames;
    JournalEvent(RunEventKind::kMeterSilent);
  }
}

}  // namespace ql
