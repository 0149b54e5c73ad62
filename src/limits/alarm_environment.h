#pragma once
// What an alarm command learns of its alarm: variables added to the
// program's own environment, each "NAME=value", UTF-8. The one home of
// their names; README's "Limits and alarms" tells them to users.
//
//   QUINTALINE_ALARM    the alarm in words: "DCV above 12.8 V", "meter silent for 10 s"
//   QUINTALINE_READING  the reading in the quantity's base unit ("12.93"), "OVER"
//                       when over range, empty for an alarm no reading made
//   QUINTALINE_UNIT     that base unit ("V", "Ohm", "°C"); "s" for silence; may be empty
//   QUINTALINE_LIMIT    the limit crossed ("12.8"); the seconds of silence; empty
//                       for a lost line
//   QUINTALINE_TIME     when the alarm rose, local time: 2026-12-10T14:02:37.250+01:00
//   QUINTALINE_RUN      the run's id in the journal; empty when there is none (yet)
//
// Numbers are written with up to 10 significant digits and a point,
// whatever the locale.

#include <string>
#include <string_view>
#include <vector>

#include "limits/limit_watch.h"

namespace ql::limits {

inline constexpr std::string_view kAlarmVariable = "QUINTALINE_ALARM";
inline constexpr std::string_view kReadingVariable = "QUINTALINE_READING";
inline constexpr std::string_view kUnitVariable = "QUINTALINE_UNIT";
inline constexpr std::string_view kLimitVariable = "QUINTALINE_LIMIT";
inline constexpr std::string_view kTimeVariable = "QUINTALINE_TIME";
inline constexpr std::string_view kRunVariable = "QUINTALINE_RUN";

// The variables of `event`'s command; `run` is the journal's id of the run,
// empty when there is none.
std::vector<std::string> AlarmEnvironment(const AlarmEvent& event, std::string_view run);

}  // namespace ql::limits
