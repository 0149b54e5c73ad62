#pragma once
// The MQTT topics readings go to: the default base topic, the check of one
// the user wrote, and the sub-topics under it.

#include <string>
#include <string_view>

#include "base/status.h"

namespace ql::publish {

// `text` as one topic level and one id part: every byte but ASCII letters,
// digits, '-', '_' and '.' becomes '_' (so no '/', '+', '#', NUL or
// space); empty becomes "unknown".
std::string SafeLevel(std::string_view text);

// quintaline/<hostname>/<port name>, each level made safe.
std::string DefaultTopic(std::string_view hostname, std::string_view port_name);

// Ok for a topic readings may be published under; else why not: a
// wildcard ('+', '#'), an empty level (a leading, trailing or double '/'),
// a NUL, a leading '$' (the broker's own topics), text that is no UTF-8, or more than MQTT's 65535 bytes once the longest sub-topic is on.
Status CheckTopic(std::string_view topic);

enum class SubTopic { kReading, kBackfill, kEvent, kStatus };

// <topic>/reading, /backfill, /event, /status.
std::string TopicOf(std::string_view topic, SubTopic sub);

}  // namespace ql::publish
