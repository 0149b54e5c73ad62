#pragma once
// The payloads a broker carries: a reading, a run's event or mark, the
// retained status, and the home-automation discovery config. Each is one
// JSON text (base/json_writer.h); the status is a plain word.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run/journal_sink.h"

namespace ql::publish {

// The status topic's retained payloads: the birth, and the last will or a
// clean end.
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

// Where a message comes from: the journal (its id), the run (its id in the
// journal).
struct Origin {
  std::string journal_id;
  std::int64_t run_id = 0;
};

struct Reading {
  WallTime time;
  std::optional<double> value;  // in part.unit; empty when over range
  PartInfo part;                // texts Latin-1
  int part_seq = 0;             // the part's number in the run: 1, 2, ...
  std::int64_t seq = 0;         // the sample's number in the run: 1, 2, ...
};

// {"time","value","unit","base_value","base_unit","over","function",
//  "range","journal","run","part","seq"}; both values null over range.
std::string ReadingMessage(const Origin& origin, const Reading& reading);

// {"kind","time","detail","journal","run"}: `kind` is RunEventName's text,
// `detail` a core text (Latin-1).
std::string EventMessage(const Origin& origin, std::string_view kind, WallTime time,
                         std::string_view detail);

// {"kind":"mark","time","text","journal","run"}: `text` as the user typed it,
// UTF-8.
std::string MarkMessage(const Origin& origin, WallTime time, std::string_view text);

// What a discovery config describes: one sensor, the meter on one port,
// showing its values in `base_unit`.
struct SensorFacts {
  std::string journal_id;
  std::string port_name;
  std::string topic;         // the base topic
  std::string base_unit;     // Latin-1, as PartInfo's
  long long sampling_ms = 0;
  std::string program_version;
};

// The id the sensor and its config topic are known by: journal id and port.
std::string SensorId(const SensorFacts& sensor);

// homeassistant/sensor/<SensorId>/config
std::string DiscoveryTopic(const SensorFacts& sensor);

// The retained config: state from <topic>/reading's base value, availability
// from <topic>/status, a device_class only where the unit has one.
std::string DiscoveryMessage(const SensorFacts& sensor);

}  // namespace ql::publish
