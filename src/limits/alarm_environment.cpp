/*
 * Builds the variables an alarm command gets, each "NAME=value", in the order the header lists
 * them, from an alarm event and the run's id.
 */
#include "limits/alarm_environment.h"

#include <charconv>

#include "base/iso_time.h"
#include "base/latin1.h"
#include "limits/alarm_text.h"
#include "limits/quantities.h"

namespace ql::limits {

namespace {

// %.10g without the locale's decimal comma.
std::string NumberText(double value) {
  char text[32];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::general, 10);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string Entry(std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  entry += value;
  return entry;
}

}  // namespace

std::vector<std::string> AlarmEnvironment(const AlarmEvent& event, std::string_view run) {
  std::string reading;
  // Over range gives OVER even when a number is present; no reading and no over-range leave it
  // empty.
  if (event.over_range) {
    reading = "OVER";
  } else if (event.reading) {
    reading = NumberText(*event.reading);
  }
  std::string unit;
  std::string limit;
  // Low and high alarms take their quantity's unit and limit, silence takes seconds and its limit,
  // and a lost line leaves unit and limit empty.
  switch (event.alarm.kind) {
    case AlarmKind::kLow:
    case AlarmKind::kHigh:
      unit = Latin1ToUtf8(kQuantities[event.alarm.quantity].unit);
      limit = NumberText(event.limit);
      break;
    case AlarmKind::kSilent:
      unit = "s";
      limit = NumberText(event.limit);
      break;
    case AlarmKind::kLineLost:
      break;
  }
  return {
      Entry(kAlarmVariable, Latin1ToUtf8(AlarmName(event))),
      Entry(kReadingVariable, reading),
      Entry(kUnitVariable, unit),
      Entry(kLimitVariable, limit),
      Entry(kTimeVariable, IsoTime(event.time.utc_us, event.time.utc_offset_s)),
      Entry(kRunVariable, run),
  };
}

}  // namespace ql::limits
