/*
 * Writes an alarm as words and reads the same words back. Name gives the alarm alone,
 * AlarmEventDetail adds ", reading" with the value or "OVER", and AlarmEventText puts the change
 * in front. ParseAlarmEventDetail undoes AlarmEventDetail so UnacknowledgedAlarms can rebuild
 * alarms from a record. Values pass through ValueText and ParseValueText, which move SiText's
 * prefix letter next to the unit and back.
 */
#include "limits/alarm_text.h"

#include <cctype>

#include "decode/classify.h"
#include "limits/limit_text.h"

namespace ql::limits {

namespace {

constexpr std::string_view kBelow = " below ";
constexpr std::string_view kAbove = " above ";
constexpr std::string_view kSilentFor = "meter silent for ";
constexpr std::string_view kLineLost = "line lost";
constexpr std::string_view kReading = ", reading ";
constexpr std::string_view kOver = "OVER";

// "12.93 V", "4.7 kOhm", "5 \265A".
std::string ValueText(double value, std::string_view unit) {
  // SiText ends in its prefix letter when it has one: 4700 gives "4.7k", which this splits into
  // "4.7" and "k" to give "4.7 kOhm". A 'u' becomes kMicroSign.
  std::string number = SiText(value);
  std::string prefix;
  if (!number.empty() && std::isalpha(static_cast<unsigned char>(number.back())) != 0) {
    prefix = number.back() == 'u' ? std::string(1, kMicroSign) : std::string(1, number.back());
    number.pop_back();
  }
  // Without unit or prefix the number stands alone, with no trailing blank.
  if (unit.empty() && prefix.empty()) return number;
  return number + " " + prefix + std::string(unit);
}

std::string Name(AlarmId alarm, double limit) {
  switch (alarm.kind) {
    case AlarmKind::kLow:
    case AlarmKind::kHigh: {
      const Quantity& q = kQuantities[alarm.quantity];
      return std::string(q.key) + std::string(alarm.kind == AlarmKind::kLow ? kBelow : kAbove) +
             ValueText(limit, q.unit);
    }
    case AlarmKind::kSilent:
      return std::string(kSilentFor) + ValueText(limit, "s");
    case AlarmKind::kLineLost:
      return std::string(kLineLost);
  }
  return {};
}

// ValueText's "12.93 V", "4.7 kOhm", "5 \265A" read back for `unit`.
std::optional<double> ParseValueText(std::string_view text, std::string_view unit) {
  // Undoes ValueText. With no blank, only a bare number for an empty unit is read. Otherwise the
  // unit is stripped from the word after the blank, leaving at most one prefix character, which is
  // glued back onto the number: "4.7 kOhm" becomes "4.7k".
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    if (!unit.empty()) return std::nullopt;
    const StatusOr<double> value = ParseSiValue(text);
    return value.ok() ? std::optional(*value) : std::nullopt;
  }
  std::string_view word = text.substr(blank + 1);
  if (word.size() < unit.size() || word.substr(word.size() - unit.size()) != unit) return std::nullopt;
  word.remove_suffix(unit.size());
  if (word.size() > 1) return std::nullopt;
  std::string number(text.substr(0, blank));
  // kMicroSign goes back to 'u', the letter ParseSiValue and SiText use.
  number += word == std::string_view(&kMicroSign, 1) ? std::string_view("u") : word;
  const StatusOr<double> value = ParseSiValue(number);
  return value.ok() ? std::optional(*value) : std::nullopt;
}

}  // namespace

std::optional<ToldAlarm> ParseAlarmEventDetail(std::string_view detail) {
  ToldAlarm told;
  std::string_view name = detail;
  std::string_view reading;
  // Only the first ", reading " splits; without one the whole detail is the name and no reading is
  // read.
  if (const std::size_t at = detail.find(kReading); at != std::string_view::npos) {
    name = detail.substr(0, at);
    reading = detail.substr(at + kReading.size());
  }
  std::string_view unit;
  if (name == kLineLost) {
    told.alarm = {AlarmKind::kLineLost, 0};
  } else if (name.starts_with(kSilentFor)) {
    const std::optional<double> seconds = ParseValueText(name.substr(kSilentFor.size()), "s");
    if (!seconds) return std::nullopt;
    told.alarm = {AlarmKind::kSilent, 0};
    told.limit = *seconds;
  } else {
    // " below " anywhere in the name picks a low alarm; otherwise " above " must be found.
    const bool below = name.find(kBelow) != std::string_view::npos;
    const std::size_t at = name.find(below ? kBelow : kAbove);
    if (at == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> quantity = QuantityOfKey(name.substr(0, at));
    if (!quantity) return std::nullopt;
    unit = kQuantities[*quantity].unit;
    // kBelow and kAbove have the same length, so either skips its word.
    const std::optional<double> limit = ParseValueText(name.substr(at + kBelow.size()), unit);
    if (!limit) return std::nullopt;
    told.alarm = {below ? AlarmKind::kLow : AlarmKind::kHigh, *quantity};
    told.limit = *limit;
  }
  // The reading is read in the unit the name gave: empty for the silent meter and the lost line,
  // as AlarmEventDetail writes them.
  if (reading == kOver) {
    told.over_range = true;
  } else if (!reading.empty()) {
    told.reading = ParseValueText(reading, unit);
    if (!told.reading) return std::nullopt;
  }
  return told;
}

std::string AlarmName(const AlarmState& state) { return Name(state.alarm, state.limit); }

std::string AlarmName(const AlarmEvent& event) { return Name(event.alarm, event.limit); }

std::string AlarmEventDetail(const AlarmEvent& event) {
  std::string text = Name(event.alarm, event.limit);
  const bool limit = event.alarm.kind == AlarmKind::kLow || event.alarm.kind == AlarmKind::kHigh;
  if (event.over_range) {
    text += kReading;
    text += kOver;
  } else if (event.reading) {
    text += kReading;
    // Only low and high alarms carry their quantity's unit; other readings are written bare.
    text += ValueText(*event.reading, limit ? kQuantities[event.alarm.quantity].unit : "");
  }
  return text;
}

std::string AlarmEventText(const AlarmEvent& event) {
  // Any change other than raised or cleared reads as acknowledged.
  const char* change = event.change == AlarmChange::kRaised    ? "raised: "
                       : event.change == AlarmChange::kCleared ? "cleared: "
                                                               : "acknowledged: ";
  return change + AlarmEventDetail(event);
}

}  // namespace ql::limits
