/*
 * Turns run events and alarm changes into journal events on `record_`. BeginRun takes the sampling
 * period before kStart arrives. kStart and kStop switch `running_`, and nothing is written while
 * it is false. Limits are stored at the start, whenever SetLimits brings different settings, and
 * whenever a sampling change alters the in-force text. That text depends on `period_` through the
 * default silence time.
 */
#include "limits/alarm_record.h"

#include <charconv>
#include <string>
#include <system_error>

#include "base/latin1.h"
#include "limits/alarm_text.h"

namespace ql::limits {

namespace {

RunEventKind KindOf(AlarmChange change) {
  switch (change) {
    case AlarmChange::kRaised: return RunEventKind::kAlarmRaised;
    case AlarmChange::kCleared: return RunEventKind::kAlarmCleared;
    case AlarmChange::kAcknowledged: return RunEventKind::kAlarmAcknowledged;
  }
  // Reached only for a value outside the three enumerators.
  return RunEventKind::kAlarmRaised;
}

}  // namespace

AlarmRecord::AlarmRecord(const LimitSettings& settings, JournalSink& record)
    : settings_(settings), record_(record) {}

void AlarmRecord::BeginRun(const RunInfo& info, WallTime /*start*/) {
  // The run's own period, so the first InForceText at kStart already shows the right default
  // silence time.
  period_ = std::chrono::milliseconds(info.sampling_ms);
}

void AlarmRecord::Event(const RunEvent& event) {
  switch (event.kind) {
    case RunEventKind::kStart:
      running_ = true;
      // A run with nothing watched has no limits to record.
      if (!InForceText(settings_, period_).empty()) StoreLimits(event.time);
      break;
    case RunEventKind::kStop:
      running_ = false;
      break;
    case RunEventKind::kSamplingChanged: {
      // The default silence time follows the sampling period.
      long long ms = 0;
      const std::string& d = event.detail;
      // The detail is read as a whole number of milliseconds; when it does not start with a number
      // the period is left as it was. Example: period 1000 ms to 3000 ms takes the default silence
      // from 10s to 15s, so the limits are stored again.
      if (std::from_chars(d.data(), d.data() + d.size(), ms).ec == std::errc()) {
        const std::string before = InForceText(settings_, period_);
        period_ = std::chrono::milliseconds(ms);
        if (running_ && InForceText(settings_, period_) != before) StoreLimits(event.time);
      }
      break;
    }
    default:
      break;
  }
}

void AlarmRecord::AlarmChanged(const AlarmEvent& event) {
  // The journal keeps UTF-8; the alarm's words are Latin-1 like the list's.
  if (running_) record_.Event({KindOf(event.change), event.time, Latin1ToUtf8(AlarmEventDetail(event))});
}

void AlarmRecord::CommandNews(const AlarmCommandNews& news, WallTime now) {
  if (running_) record_.Event({RunEventKind::kAlarmCommand, now, news.Detail()});
}

void AlarmRecord::SetLimits(const LimitSettings& settings, WallTime now) {
  // Settings are kept even outside a run, so the next kStart stores the newest ones.
  if (settings == settings_) return;
  settings_ = settings;
  if (running_) StoreLimits(now);
}

void AlarmRecord::StoreLimits(WallTime when) {
  record_.Event({RunEventKind::kLimitsInForce, when, InForceText(settings_, period_)});
}

}  // namespace ql::limits
