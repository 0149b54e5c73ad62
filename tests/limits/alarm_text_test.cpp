// An alarm's change in the words every face and the journal use.

#include "limits/alarm_text.h"

#include <gtest/gtest.h>

namespace ql::limits {
namespace {

TEST(AlarmTextTest, SaysWhichLimitAndTheReading) {
  // QuantityOfKey returns an optional index. Dereferencing it assumes these keys are known.
  const std::size_t dcv = *QuantityOfKey("DCV");
  const std::size_t ohm = *QuantityOfKey("Ohm");
  const std::size_t aca = *QuantityOfKey("ACA");
  const std::size_t temp = *QuantityOfKey("Temp");
  struct Case {
    AlarmEvent event;
    const char* text;
  };
  // Limits and readings are written with an SI prefix, for example 4700 as 4.7 kOhm and 0.25 as
  // 250 mV. A reading with no value shows as OVER when over range, and is left out otherwise.
  const Case cases[] = {
      {{AlarmChange::kRaised, {AlarmKind::kHigh, dcv}, 12.93, false, 12.8, {}},
       "raised: DCV above 12.8 V, reading 12.93 V"},
      {{AlarmChange::kRaised, {AlarmKind::kHigh, dcv}, std::nullopt, true, 12.8, {}},
       "raised: DCV above 12.8 V, reading OVER"},
      {{AlarmChange::kCleared, {AlarmKind::kLow, ohm}, 5100.0, false, 4700.0, {}},
       "cleared: Ohm below 4.7 kOhm, reading 5.1 kOhm"},
      {{AlarmChange::kAcknowledged, {AlarmKind::kLow, aca}, 2e-6, false, 5e-6, {}},
       "acknowledged: ACA below 5 \265A, reading 2 \265A"},
      {{AlarmChange::kRaised, {AlarmKind::kHigh, temp}, 85.5, false, 85.0, {}},
       "raised: Temp above 85 \260C, reading 85.5 \260C"},
      {{AlarmChange::kRaised, {AlarmKind::kSilent, 0}, std::nullopt, false, 10.0, {}},
       "raised: meter silent for 10 s"},
      {{AlarmChange::kCleared, {AlarmKind::kSilent, 0}, 12.0, false, 10.0, {}},
       "cleared: meter silent for 10 s, reading 12"},
      {{AlarmChange::kRaised, {AlarmKind::kLineLost, 0}, std::nullopt, false, 0.0, {}},
       "raised: line lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AlarmEventText(c.event), c.text);
    // The record's words read back as the alarm they tell.
    const std::optional<ToldAlarm> told = ParseAlarmEventDetail(AlarmEventDetail(c.event));
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->alarm, c.event.alarm);
    EXPECT_DOUBLE_EQ(told->limit, c.event.limit);
    EXPECT_EQ(told->over_range, c.event.over_range);
    ASSERT_EQ(told->reading.has_value(), c.event.reading.has_value());
    if (told->reading) {
      EXPECT_DOUBLE_EQ(*told->reading, *c.event.reading);
    }
  }
  // Each string fails to parse: it is empty, lacks a relation, uses an unknown word or key, has a
  // wrong unit, writes a number in words, or adds a reading where none belongs.
  for (const char* strange : {"", "DCV", "DCV beside 12 V", "XYZ above 12 V", "DCV above 12 A",
                              "DCV above twelve V", "meter silent for ten s",
                              "DCV above 12 V, reading 12 A", "line lost, reading x"}) {
    EXPECT_FALSE(ParseAlarmEventDetail(strange).has_value()) << strange;
  }
  AlarmState state;
  state.alarm = {AlarmKind::kHigh, dcv};
  state.limit = 0.25;
  // AlarmName takes the alarm and limit from the state, writing 0.25 with the m prefix.
  EXPECT_EQ(AlarmName(state), "DCV above 250 mV");
}

}  // namespace
}  // namespace ql::limits
