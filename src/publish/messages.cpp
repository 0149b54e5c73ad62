/*
 * Turns readings, run events, marks and sensor facts into the JSON payloads published to the
 * broker, each built with one JsonWriter in a fixed key order. A reading carries its value in the
 * displayed unit and the same value scaled to the base unit by InBaseUnit, which scales by a power
 * of ten in decimal text. Every message but the discovery config ends with the journal and run ids
 * from WriteOrigin. The discovery config derives a sensor id, topics and an expiry from
 * SensorFacts, and adds a device class only for units found in the table.
 */
#include "publish/messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/iso_time.h"
#include "base/json_writer.h"
#include "publish/topics.h"

namespace ql::publish {

namespace {

// Home automation's sensor classes for the base units that have one; the
// unit texts are the core's (Latin-1). Resistance, capacitance, conductance,
// duty cycle and dB have none.
struct UnitClass {
  std::string_view unit;
  std::string_view device_class;
};
constexpr std::array<UnitClass, 5> kUnitClasses = {{
    {"V", "voltage"},
    {"A", "current"},
    {"Hz", "frequency"},
    {"\260C", "temperature"},
    {"\260F", "temperature"},
}};

// A sensor is unavailable only after the meter would be called silent
// (two periods, at least 5 s): three periods, at least 10 s.
constexpr long long kExpirePeriods = 3;
constexpr long long kMinExpireS = 10;

// value times factor. The factor is a power of ten (a prefix) and the value
// a few decimal digits, so the product is taken in decimal: -3.989 mV is
// -0.003989 V, where doubles would give -0.0039889999999999995 for some
// values whichever way they scale.
double InBaseUnit(double value, double factor) {
  // Only a finite value with a factor that is exactly a power of ten other than 1 takes the
  // decimal path. Anything else, such as a factor of 0 or 2.5, is simply multiplied.
  const double exponent = std::round(std::log10(factor));
  if (!std::isfinite(value) || factor <= 0 || exponent == 0 || std::pow(10.0, exponent) != factor) {
    return value * factor;
  }
  // Writes the value in its shortest scientific form, so -3.989 becomes -3.989e+00. The exponent
  // after 'e' is then read, skipping a '+', which from_chars does not accept for integers.
  char digits[48];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
  const std::string_view text(digits, static_cast<std::size_t>(end.ptr - digits));
  const std::size_t e = text.find('e');
  int shift = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  shift);
  // Adds the prefix exponent to the text's exponent and leaves the digits unchanged. With factor
  // 0.001, -3.989e+00 becomes -3.989e-3, which is parsed as the double nearest to -0.003989.
  const std::string scaled =
      std::string(text.substr(0, e)) + "e" + std::to_string(shift + static_cast<int>(exponent));
  double result = 0;
  // If the built text fails to parse, the value falls back to plain multiplication.
  if (std::from_chars(scaled.data(), scaled.data() + scaled.size(), result).ec != std::errc()) {
    return value * factor;
  }
  return result;
}

void WriteOrigin(JsonWriter& json, const Origin& origin) {
  json.Key("journal").Utf8(origin.journal_id).Key("run").Integer(origin.run_id);
}

}  // namespace

// base stays empty when the reading has no value, so Number writes null for it, and over is true
// in exactly that case.
std::string ReadingMessage(const Origin& origin, const Reading& reading) {
  std::optional<double> base;
  if (reading.value) base = InBaseUnit(*reading.value, reading.part.factor);
  JsonWriter json;
  json.BeginObject()
      .Key("time").Utf8(IsoTime(reading.time.utc_us, reading.time.utc_offset_s))
      .Key("value").Number(reading.value)
      .Key("unit").Latin1(reading.part.unit)
      .Key("base_value").Number(base)
      .Key("base_unit").Latin1(reading.part.base_unit)
      .Key("over").Bool(!reading.value)
      .Key("function").Latin1(reading.part.function)
      .Key("range").Latin1(reading.part.range);
  WriteOrigin(json, origin);
  json.Key("part").Integer(reading.part_seq).Key("seq").Integer(reading.seq).EndObject();
  return json.Text();
}

// kind and detail go through Latin1, so any byte in them still yields valid UTF-8 output.
std::string EventMessage(const Origin& origin, std::string_view kind, WallTime time,
                         std::string_view detail) {
  JsonWriter json;
  json.BeginObject()
      .Key("kind").Latin1(kind)
      .Key("time").Utf8(IsoTime(time.utc_us, time.utc_offset_s))
      .Key("detail").Latin1(detail);
  WriteOrigin(json, origin);
  json.EndObject();
  return json.Text();
}

// The mark text goes through Utf8, so malformed user input is taken as Latin-1 rather than
// rejected.
std::string MarkMessage(const Origin& origin, WallTime time, std::string_view text) {
  JsonWriter json;
  json.BeginObject()
      .Key("kind").Utf8("mark")
      .Key("time").Utf8(IsoTime(time.utc_us, time.utc_offset_s))
      .Key("text").Utf8(text);
  WriteOrigin(json, origin);
  json.EndObject();
  return json.Text();
}

// The same id feeds unique_id, the device identifier and the discovery topic, so changing it makes
// the sensor a new one.
std::string SensorId(const SensorFacts& sensor) {
  return SafeLevel("quintaline_" + sensor.journal_id + "_" + sensor.port_name);
}

std::string DiscoveryTopic(const SensorFacts& sensor) {
  return "homeassistant/sensor/" + SensorId(sensor) + "/config";
}

std::string DiscoveryMessage(const SensorFacts& sensor) {
  const std::string id = SensorId(sensor);
  // Three sampling periods rounded up to whole seconds, with at least 10. For example, 2000 ms
  // gives (6000 + 999) / 1000 = 6, which is raised to 10, and 5000 ms gives 15.
  const long long expire_s =
      std::max(kMinExpireS, (kExpirePeriods * sensor.sampling_ms + 999) / 1000);
  JsonWriter json;
  // State and attributes both come from the reading topic. The template picks base_value as the
  // state, and the reading's other members become attributes.
  json.BeginObject()
      .Key("name").Latin1("Meter on " + sensor.port_name)
      .Key("unique_id").Utf8(id)
      .Key("state_topic").Utf8(TopicOf(sensor.topic, SubTopic::kReading))
      .Key("value_template").Utf8("{{ value_json.base_value }}")
      .Key("json_attributes_topic").Utf8(TopicOf(sensor.topic, SubTopic::kReading))
      .Key("unit_of_measurement").Latin1(sensor.base_unit);
  // The base unit text must match a table entry exactly, byte for byte. A unit not in the table,
  // such as resistance, gets no device_class.
  const auto found = std::find_if(kUnitClasses.begin(), kUnitClasses.end(),
                                  [&](const UnitClass& c) { return c.unit == sensor.base_unit; });
  if (found != kUnitClasses.end()) json.Key("device_class").Utf8(found->device_class);
  json.Key("state_class").Utf8("measurement")
      .Key("expire_after").Integer(expire_s)
      .Key("availability_topic").Utf8(TopicOf(sensor.topic, SubTopic::kStatus))
      .Key("payload_available").Utf8(kOnline)
      .Key("payload_not_available").Utf8(kOffline)
      .Key("device").BeginObject()
      .Key("identifiers").BeginArray().Utf8(id).EndArray()
      .Key("name").Latin1("Quintaline " + sensor.port_name)
      .Key("sw_version").Latin1(sensor.program_version)
      .EndObject()
      .EndObject();
  return json.Text();
}

}  // namespace ql::publish
