#pragma once
// An alarm's change in words, Latin-1 like the list's texts, one text for
// every face and the journal: "DCV above 12.8 V: 12.93 V raised",
// "meter silent for 10 s", "line lost".

#include <optional>
#include <string>
#include <string_view>

#include "limits/limit_watch.h"

namespace ql::limits {

// The alarm alone: "DCV above 12.8 V", "Ohm below 4.7 kOhm", "meter
// silent for 10 s", "line lost".
std::string AlarmName(const AlarmState& state);
// The same words for the alarm an event is of.
std::string AlarmName(const AlarmEvent& event);

// The alarm with its reading, without the change: "DCV above 12.8 V,
// reading 12.93 V", as a journal event of the change's kind tells it.
std::string AlarmEventDetail(const AlarmEvent& event);

// The change with its reading: "raised: DCV above 12.8 V, reading 12.93 V";
// over range reads "OVER", a change no reading made has none.
std::string AlarmEventText(const AlarmEvent& event);

// An alarm as AlarmEventDetail wrote it, read back from a run's record.
struct ToldAlarm {
  AlarmId alarm;
  double limit = 0.0;
  std::optional<double> reading;
  bool over_range = false;
};

// Reads AlarmEventDetail's words (Latin-1) back; nullopt for words it
// never writes.
std::optional<ToldAlarm> ParseAlarmEventDetail(std::string_view detail);

}  // namespace ql::limits
