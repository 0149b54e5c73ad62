#include "limits/alarm_text.h"

#include <cctype>

#include "decode/classify.h"
#include "limits/limit_text.h"

namespace ql::limits {

namespace {

// "12.93 V", "4.7 kOhm", "5 \265A".
std::string ValueText(double value, std::string_view unit) {
  std::string number = SiText(value);
  std::string prefix;
  if (!number.empty() && std::isalpha(static_cast<unsigned char>(number.back())) != 0) {
    prefix = number.back() == 'u' ? std::string(1, kMicroSign) : std::string(1, number.back());
    number.pop_back();
  }
  if (unit.empty() && prefix.empty()) return number;
  return number + " " + prefix + std::string(unit);
}

std::string Name(AlarmId alarm, double limit) {
  switch (alarm.kind) {
    case AlarmKind::kLow:
    case AlarmKind::kHigh: {
      const Quantity& q = kQuantities[alarm.quantity];
      return std::string(q.key) + (alarm.kind == AlarmKind::kLow ? " below " : " above ") +
             ValueText(limit, q.unit);
    }
    case AlarmKind::kSilent:
      return "meter silent for " + ValueText(limit, "s");
    case AlarmKind::kLineLost:
      return "line lost";
  }
  return {};
}

}  // namespace

std::string AlarmName(const AlarmState& state) { return Name(state.alarm, state.limit); }

std::string AlarmName(const AlarmEvent& event) { return Name(event.alarm, event.limit); }

std::string AlarmEventDetail(const AlarmEvent& event) {
  std::string text = Name(event.alarm, event.limit);
  const bool limit = event.alarm.kind == AlarmKind::kLow || event.alarm.kind == AlarmKind::kHigh;
  if (event.over_range) {
    text += ", reading OVER";
  } else if (event.reading) {
    text += ", reading ";
    text += ValueText(*event.reading, limit ? kQuantities[event.alarm.quantity].unit : "");
  }
  return text;
}

std::string AlarmEventText(const AlarmEvent& event) {
  const char* change = event.change == AlarmChange::kRaised    ? "raised: "
                       : event.change == AlarmChange::kCleared ? "cleared: "
                                                               : "acknowledged: ";
  return change + AlarmEventDetail(event);
}

}  // namespace ql::limits
