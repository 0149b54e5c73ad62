/*
 * Replays a run's recorded events in order to find the alarms still latched. Each raise fills the
 * alarm's slot with its time, reading and limit, and each acknowledgement empties it. Clears and
 * every other kind pass untouched, so an alarm that cleared but was never acknowledged stays. The
 * slots left filled come out in AlarmIndex order.
 */
#include "limits/alarm_latch.h"

#include <algorithm>
#include <array>
#include <optional>

#include "limits/alarm_text.h"

namespace ql::limits {

std::vector<AlarmState> UnacknowledgedAlarms(const std::vector<RecordedEvent>& events) {
  const std::string raised = RunEventName(RunEventKind::kAlarmRaised);
  const std::string acknowledged = RunEventName(RunEventKind::kAlarmAcknowledged);
  std::array<std::optional<AlarmState>, kAlarmCount> latched{};
  for (const RecordedEvent& event : events) {
    if (event.kind != raised && event.kind != acknowledged) continue;
    const std::optional<ToldAlarm> told = ParseAlarmEventDetail(event.detail);
    // The slot keeps whatever an earlier readable event left in it.
    if (!told) continue;  // words of a later program: nothing to restore
    std::optional<AlarmState>& slot = latched[AlarmIndex(told->alarm)];
    if (event.kind == acknowledged) {
      slot.reset();
      continue;
    }
    AlarmState state;
    state.alarm = told->alarm;
    state.latched = true;
    state.since = event.time;
    state.reading = told->reading;
    state.limit = told->limit;
    // A later raise of the same alarm overwrites an earlier one, so `since` is the last rise;
    // fields not set here keep AlarmState's defaults.
    slot = state;
  }
  std::vector<AlarmState> states;
  for (const std::optional<AlarmState>& state : latched) {
    if (state) states.push_back(*state);
  }
  return states;
}

}  // namespace ql::limits
