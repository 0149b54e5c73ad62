/*
 * Checks the axis helpers through table-driven cases. ChooseTimeStep picks a step and field for a
 * span and a tick budget, and TimeTicks lists aligned tick times between two bounds under a UTC
 * offset. ChooseSiPrefix and ChooseValueStep pick a prefix and a round step for value axes, and
 * ParseSiValue reads typed numbers with an optional prefix. Each row carries its expected result,
 * and every failure message names its row.
 */
#include "graph/history_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ql {
namespace {

// Times are whole milliseconds, and the larger units are built from this one, so spans such as 58
// * kDay stay exact in int64.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

TEST(HistoryAxis, TimeStepFitsTheSpan) {
  struct Row {
    const char* what;
    std::int64_t span_ms;
    std::int64_t step_ms;
    TimeField field;
  };
  const Row rows[] = {
      {"a few samples", 30, 5, TimeField::kMilliseconds},
      {"a second", kSecond, 200, TimeField::kMilliseconds},
      {"ten seconds", 10 * kSecond, 2 * kSecond, TimeField::kSeconds},
      {"a minute", kMinute, 10 * kSecond, TimeField::kSeconds},
      {"an hour", kHour, 10 * kMinute, TimeField::kMinutes},
      {"a day", kDay, 3 * kHour, TimeField::kHours},
      {"a week", 7 * kDay, kDay, TimeField::kDays},
      {"58 days", 58 * kDay, 14 * kDay, TimeField::kDays},
      {"empty", 0, 1, TimeField::kMilliseconds},
  };
  for (const Row& row : rows) {
    const TimeStep step = ChooseTimeStep(row.span_ms, 8);
    EXPECT_EQ(step.ms, row.step_ms) << row.what;
    EXPECT_EQ(step.field, row.field) << row.what;
    // The budget of 8 bounds the number of intervals: 58 days over a 14-day step gives 4 by
    // integer division. The empty span expects a 1 ms step, so this division never sees a zero
    // divisor.
    EXPECT_LE(row.span_ms / step.ms, 8) << row.what;
  }
}

TEST(HistoryAxis, TicksAreLocalMultiplesInsideTheSpan) {
  const TimeStep hours{kHour, TimeField::kHours};
  // 01:30 to 04:00 UTC: ticks at 02:00, 03:00 and 04:00, the last bound included.
  EXPECT_EQ(TimeTicks(hours, 90 * kMinute, 4 * kHour, 0),
            (std::vector<std::int64_t>{2 * kHour, 3 * kHour, 4 * kHour}));
  // Two hours ahead of UTC, days tick at local midnight: 22:00 UTC.
  const TimeStep days{kDay, TimeField::kDays};
  // The last argument is how far local time runs ahead of UTC. At +2 h, local midnight falls at
  // kDay - 2 h in UTC.
  EXPECT_EQ(TimeTicks(days, 0, 2 * kDay, 2 * kHour),
            (std::vector<std::int64_t>{kDay - 2 * kHour, 2 * kDay - 2 * kHour}));
  // Before the epoch the alignment still rounds up.
  EXPECT_EQ(TimeTicks(hours, -150 * kMinute, -kHour, 0),
            (std::vector<std::int64_t>{-2 * kHour, -kHour}));
  // A start after the end yields no ticks at all.
  EXPECT_TRUE(TimeTicks(hours, 10, 5, 0).empty());
}

TEST(HistoryAxis, PrefixShowsOneToThreeDigits) {
  struct Row {
    double low, high;
    int exponent;
    std::string symbol;
  };
  const Row rows[] = {
      {0, 0, 0, ""},
      {0.0021, 0.0035, -3, "m"},        // a few mV
      {0.0035, 12.5, 0, ""},            // mV range up to the V range: one trace in V
      {-0.4, 0.2, -3, "m"},             // the larger magnitude counts, whatever its sign
      {0, 999.5, 0, ""},
      {0, 0.9999999999999, 0, ""},      // rounds to 1, not 1000 m
      {2e-7, 4.7e-6, -6, "\xB5"},
      {0, 2.2e6, 6, "M"},
      {0, 3e-15, -12, "p"},             // below the smallest prefix: the smallest
      {0, 5e13, 9, "G"},
  };
  for (const Row& row : rows) {
    const SiPrefix prefix = ChooseSiPrefix(row.low, row.high);
    EXPECT_EQ(prefix.exponent, row.exponent) << row.low << " " << row.high;
    EXPECT_EQ(prefix.symbol, row.symbol) << row.low << " " << row.high;
  }
  // Scale divides by ten to the prefix exponent, so 3.5 mV under the milli prefix reads 3.5.
  EXPECT_DOUBLE_EQ(ChooseSiPrefix(0, 0.0035).Scale(0.0035), 3.5);
}

TEST(HistoryAxis, ValueStepIsRound) {
  struct Row {
    double span, step;
  };
  // Each expected step is 1, 2 or 5 times a power of ten, the smallest one that cuts the span into
  // at most 6 steps. For example, 1234 takes 500 because 200 would give 6.17 steps, and 7 takes 2
  // because 1 would give 7 steps. A zero span gives a zero step.
  const Row rows[] = {{10, 2}, {1, 0.2}, {7, 2}, {0.004, 0.001}, {1234, 500}, {0, 0}};
  for (const Row& row : rows) {
    EXPECT_DOUBLE_EQ(ChooseValueStep(row.span, 6), row.step) << row.span;
  }
}

TEST(HistoryAxis, ValueTypedWithAPrefix) {
  struct Row {
    const char* text;
    std::optional<double> value;
  };
  const Row rows[] = {
      {"250m", 0.25},     {"1.5", 1.5},       {" -3 k ", -3000.0}, {"+2M", 2e6},
      {"20u", 20e-6},     {"20\xB5", 20e-6}, {"4.7n", 4.7e-9},    {"1e-3", 1e-3},
      {"", std::nullopt}, {"m", std::nullopt}, {"250 mV", std::nullopt},
      {"1,5", std::nullopt}, {"12x", std::nullopt}, {"inf", std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<double> value = ParseSiValue(row.text);
    // ASSERT ends the test on a presence mismatch, so the dereference below runs only when both
    // sides hold a value.
    ASSERT_EQ(value.has_value(), row.value.has_value()) << '"' << row.text << '"';
    if (value) {
      // The tolerance scales with the expected magnitude, so 4.7e-9 is checked as tightly,
      // relatively, as 2e6.
      EXPECT_NEAR(*value, *row.value, std::fabs(*row.value) * 1e-12) << row.text;
    }
  }
}

}  // namespace
}  // namespace ql
