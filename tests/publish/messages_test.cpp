// What a subscriber receives: readings, events, marks and the discovery
// config as exact JSON texts, for the cases that break a naive writer: over
// range, negative values, prefixed units, the core's Latin-1 signs, a note
// with quotes and a line break.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "publish/messages.h"

namespace ql::publish {
namespace {

// 2026-12-10T14:02:37.250+01:00
constexpr WallTime kTime{1796907757250000, 3600};
const Origin kOrigin{"0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40", 3};

PartInfo Part(std::string function, std::string unit, std::string range, std::string base_unit,
              double factor) {
  return PartInfo{std::move(function), std::move(unit), std::move(range), std::move(base_unit),
                  factor};
}

// `json` with each \u00XX of a Latin-1 sign (XX from 80) as its UTF-8
// bytes, which is how the writer sends them: expected texts stay readable.
std::string Unescaped(std::string json) {
  for (std::size_t at = json.find("\\u00"); at != std::string::npos;
       at = json.find("\\u00", at + 1)) {
    const auto code = static_cast<unsigned char>(std::stoi(json.substr(at + 4, 2), nullptr, 16));
    if (code < 0x80) continue;
    const std::string utf8 = {static_cast<char>(0xC0 | (code >> 6)),
                              static_cast<char>(0x80 | (code & 0x3F))};
    json.replace(at, 6, utf8);
  }
  return json;
}

TEST(MessagesTest, ReadingsCarryBothUnitsTheRunAndTheirNumber) {
  struct Case {
    std::string name;
    Reading reading;
    std::string json;
  };
  const std::string origin = R"("journal":"0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40","run":3)";
  const std::vector<Case> cases = {
      {"volts",
       {kTime, 12.34, Part("DCV", "Vdc", "39.99", "V", 1.0), 1, 1},
       R"({"time":"2026-12-10T14:02:37.250+01:00","value":12.34,"unit":"Vdc","base_value":12.34,)"
       R"("base_unit":"V","over":false,"function":"DCV","range":"39.99",)" + origin +
           R"(,"part":1,"seq":1})"},
      {"millivolts, negative",
       {kTime, -3.989, Part("DCV", "mVdc", "399.9", "V", 0.001), 2, 41},
       R"({"time":"2026-12-10T14:02:37.250+01:00","value":-3.989,"unit":"mVdc",)"
       R"("base_value":-0.003989,"base_unit":"V","over":false,"function":"DCV","range":"399.9",)" +
           origin + R"(,"part":2,"seq":41})"},
      {"microamps",
       {kTime, 1.5, Part("\xb5" "A [DC]", "\xb5" "Adc", "3999", "A", 0.000001), 1, 7},
       R"({"time":"2026-12-10T14:02:37.250+01:00","value":1.5,"unit":"\u00b5Adc",)"
       R"("base_value":1.5e-06,"base_unit":"A","over":false,"function":"\u00b5A [DC]",)"
       R"("range":"3999",)" +
           origin + R"(,"part":1,"seq":7})"},
      {"kilo-ohms over range",
       {kTime, std::nullopt, Part("OHM", "kOhm", "39.99", "Ohm", 1000.0), 3, 1000000},
       R"({"time":"2026-12-10T14:02:37.250+01:00","value":null,"unit":"kOhm",)"
       R"("base_value":null,"base_unit":"Ohm","over":true,"function":"OHM","range":"39.99",)" +
           origin + R"(,"part":3,"seq":1000000})"},
      {"zero degrees",
       {WallTime{1796907757250999, -16200}, 0.0, Part("TEMP", "\xb0" "C", "", "\xb0" "C", 1.0), 1, 2},
       R"({"time":"2026-12-10T08:32:37.250-04:30","value":0,"unit":"\u00b0C","base_value":0,)"
       R"("base_unit":"\u00b0C","over":false,"function":"TEMP","range":"",)" + origin +
           R"(,"part":1,"seq":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadingMessage(kOrigin, c.reading), Unescaped(c.json));
  }
}

TEST(MessagesTest, ValuesInBaseUnitsAreTheDecimalValueScaled) {
  struct Case {
    double value, factor, base;
  };
  const std::vector<Case> cases = {
      {-3.989, 0.001, -0.003989},  // times 0.001 gives -0.0039889999999999995
      {-3.998, 0.001, -0.003998},  // divided by 1000 gives -0.003998000000000001
      {-39.99, 0.000001, -3.999e-05},
      {1.234, 1000000.0, 1234000.0},
      {3.999, 1e-9, 3.999e-9},
      {2.5, 1.0, 2.5},
      {0.3, 3.0, 0.3 * 3.0},  // no prefix: the plain product
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string json = ReadingMessage(
        kOrigin, Reading{kTime, c.value, Part("F", "u", "", "b", c.factor), 1, 1});
    const std::size_t at = json.find("\"base_value\":") + 13;
    EXPECT_EQ(std::stod(json.substr(at, json.find(',', at) - at)), c.base) << json;
  }
}

TEST(MessagesTest, EventsAndMarksKeepEveryCharacterOfTheirText) {
  EXPECT_EQ(EventMessage(kOrigin, "saved", kTime, "C:\\runs\\5 \xb5" "A.txt"),
            Unescaped(R"({"kind":"saved","time":"2026-12-10T14:02:37.250+01:00",)"
                      R"("detail":"C:\\runs\\5 \u00b5A.txt",)"
                      R"("journal":"0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40","run":3})"));
  EXPECT_EQ(EventMessage(kOrigin, "pause", kTime, ""),
            R"({"kind":"pause","time":"2026-12-10T14:02:37.250+01:00","detail":"",)"
            R"("journal":"0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40","run":3})");
  // A mark is the user's UTF-8: the euro sign stays one character.
  EXPECT_EQ(MarkMessage(kOrigin, kTime, "load \"B\" on\nnow 5 \xe2\x82\xac\t\x01"),
            "{\"kind\":\"mark\",\"time\":\"2026-12-10T14:02:37.250+01:00\","
            "\"text\":\"load \\\"B\\\" on\\nnow 5 \xe2\x82\xac\\t\\u0001\","
            "\"journal\":\"0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40\",\"run\":3}");
}

TEST(MessagesTest, DiscoveryDescribesTheSensorWithAClassOnlyWhereOneFits) {
  SensorFacts sensor{kOrigin.journal_id, "COM2", "lab/dmm", "V", 500, "2.1.0"};
  EXPECT_EQ(DiscoveryTopic(sensor),
            "homeassistant/sensor/quintaline_0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40_COM2/config");
  EXPECT_EQ(
      DiscoveryMessage(sensor),
      R"({"name":"Meter on COM2","unique_id":"quintaline_0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40_COM2",)"
      R"("state_topic":"lab/dmm/reading","value_template":"{{ value_json.base_value }}",)"
      R"("json_attributes_topic":"lab/dmm/reading","unit_of_measurement":"V",)"
      R"("device_class":"voltage","state_class":"measurement","expire_after":10,)"
      R"("availability_topic":"lab/dmm/status","payload_available":"online",)"
      R"("payload_not_available":"offline","device":{"identifiers":)"
      R"(["quintaline_0b7d3c9e-4f1a-4c2e-9d8b-2a6f1e5c7d40_COM2"],"name":"Quintaline COM2",)"
      R"("sw_version":"2.1.0"}})");

  struct Case {
    std::string base_unit;
    long long sampling_ms;
    std::string device_class;  // empty: none
    std::string expire;
  };
  const std::vector<Case> cases = {
      {"A", 1000, "current", "10"},
      {"Hz", 5000, "frequency", "15"},
      {"\xb0" "C", 60000, "temperature", "180"},
      {"\xb0" "F", 3333, "temperature", "10"},
      {"Ohm", 4000, "", "12"},
      {"F", 1000, "", "10"},
      {"S", 1000, "", "10"},
      {"%", 1000, "", "10"},
      {"dB", 1000, "", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_unit);
    sensor.base_unit = c.base_unit;
    sensor.sampling_ms = c.sampling_ms;
    const std::string json = DiscoveryMessage(sensor);
    if (c.device_class.empty()) {
      EXPECT_EQ(json.find("device_class"), std::string::npos) << json;
    } else {
      EXPECT_NE(json.find("\"device_class\":\"" + c.device_class + "\""), std::string::npos) << json;
    }
    EXPECT_NE(json.find("\"expire_after\":" + c.expire + ","), std::string::npos) << json;
  }
  sensor.base_unit = "\xb0" "C";
  EXPECT_NE(DiscoveryMessage(sensor).find(R"("unit_of_measurement":")" "\xc2\xb0" R"(C")"),
            std::string::npos);
}

TEST(MessagesTest, TheStatusIsAPlainWord) {
  EXPECT_EQ(kOnline, "online");
  EXPECT_EQ(kOffline, "offline");
}

}  // namespace
}  // namespace ql::publish
