#pragma once
// The latch kept in the record: an alarm raised in a run and never
// acknowledged is still latched when the program starts again, so an
// excursion the night before is seen in the morning however often the
// program was restarted.

#include <string>
#include <vector>

#include "limits/limit_watch.h"
#include "run/journal_sink.h"

namespace ql::limits {

// One of a run's events as its record holds it.
struct RecordedEvent {
  std::string kind;    // RunEventName's text
  WallTime time;
  std::string detail;  // Latin-1
};

// The alarms of a run's `events` (in the order they were recorded) raised
// and not acknowledged since, each as a latched, no longer up, state with
// the time and reading it last rose with; in LimitWatch::States' order.
std::vector<AlarmState> UnacknowledgedAlarms(const std::vector<RecordedEvent>& events);

}  // namespace ql::limits
