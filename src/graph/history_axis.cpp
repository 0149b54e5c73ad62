/*
 * Chooses axis ticks for a plot of values over time. It provides a time step from a fixed ladder
 * of round intervals, tick instants aligned to local time, a 1-2-5 value step, an SI prefix for a
 * value range, and a parser for values written with such a prefix. The functions hold no shared
 * state. ChooseTimeStep feeds TimeTicks, and ChooseSiPrefix feeds SiPrefix::Scale.
 */
#include "graph/history_axis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace ql {

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t kWeek = 7 * kDay;

constexpr std::array<TimeStep, 28> kTimeSteps{{
    {1, TimeField::kMilliseconds},       {2, TimeField::kMilliseconds},
    {5, TimeField::kMilliseconds},       {10, TimeField::kMilliseconds},
    {20, TimeField::kMilliseconds},      {50, TimeField::kMilliseconds},
    {100, TimeField::kMilliseconds},     {200, TimeField::kMilliseconds},
    {500, TimeField::kMilliseconds},     {kSecond, TimeField::kSeconds},
    {2 * kSecond, TimeField::kSeconds},  {5 * kSecond, TimeField::kSeconds},
    {10 * kSecond, TimeField::kSeconds}, {15 * kSecond, TimeField::kSeconds},
    {30 * kSecond, TimeField::kSeconds}, {kMinute, TimeField::kMinutes},
    {2 * kMinute, TimeField::kMinutes},  {5 * kMinute, TimeField::kMinutes},
    {10 * kMinute, TimeField::kMinutes}, {15 * kMinute, TimeField::kMinutes},
    {30 * kMinute, TimeField::kMinutes}, {kHour, TimeField::kHours},
    {2 * kHour, TimeField::kHours},      {3 * kHour, TimeField::kHours},
    {6 * kHour, TimeField::kHours},      {12 * kHour, TimeField::kHours},
    {kDay, TimeField::kDays},            {2 * kDay, TimeField::kDays},
}};

struct Prefix {
  int exponent;
  const char* symbol;
};

constexpr std::array<Prefix, 8> kPrefixes{{
    {-12, "p"},
    {-9, "n"},
    {-6, "\xB5"},
    {-3, "m"},
    {0, ""},
    {3, "k"},
    {6, "M"},
    {9, "G"},
}};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Rounds toward negative infinity, unlike /, so that times before the epoch align too:
  // FloorDiv(-1, 1000) is -1, not 0.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

TimeStep ChooseTimeStep(std::int64_t span_ms, int max_ticks) {
  const std::int64_t ticks = max_ticks < 1 ? 1 : max_ticks;
  for (const TimeStep& step : kTimeSteps) {
    // The first, smallest step giving at most ticks intervals wins. For example, 90 s with 10
    // ticks skips 1, 2 and 5 s (90, 45 and 18 intervals) and takes 10 s (9 intervals).
    if (span_ms / step.ms <= ticks) {
      return step;
    }
  }
  // Beyond the ladder: whole weeks.
  const std::int64_t weeks = span_ms / (kWeek * ticks) + 1;
  return {weeks * kWeek, TimeField::kDays};
}

std::vector<std::int64_t> TimeTicks(TimeStep step, std::int64_t from_ms, std::int64_t to_ms,
                                    std::int64_t utc_offset_ms) {
  std::vector<std::int64_t> ticks;
  if (step.ms <= 0 || to_ms < from_ms) {
    return ticks;
  }
  // Takes the ceiling of the local start over the step as a floor of (x + step - 1) / step. With
  // step 1000 and from plus offset 1500, first is 2, so the first tick is at local 2000.
  const std::int64_t first = FloorDiv(from_ms + utc_offset_ms + step.ms - 1, step.ms);
  // Ticks sit on round local times and are returned in UTC by subtracting the offset; the end is
  // inclusive.
  for (std::int64_t local = first * step.ms; local - utc_offset_ms <= to_ms; local += step.ms) {
    ticks.push_back(local - utc_offset_ms);
  }
  return ticks;
}

double SiPrefix::Scale(double base_value) const { return base_value / std::pow(10.0, exponent); }

SiPrefix ChooseSiPrefix(double low, double high) {
  const double magnitude = std::max(std::fabs(low), std::fabs(high));
  // Zero, NaN and infinite ranges keep the empty prefix, while magnitudes below 1e-12 keep the
  // smallest prefix, p.
  const Prefix* chosen = &kPrefixes[4];
  if (magnitude > 0 && std::isfinite(magnitude)) {
    chosen = &kPrefixes.front();
    for (const Prefix& prefix : kPrefixes) {
      // A little below 1 still counts as 1, so 999.9995 m rounds to 1.000.
      if (magnitude >= std::pow(10.0, prefix.exponent) * (1 - 1e-9)) {
        chosen = &prefix;
      }
    }
  }
  return {chosen->exponent, chosen->symbol};
}

double ChooseValueStep(double span, int max_ticks) {
  if (!(span > 0) || !std::isfinite(span)) {
    return 0;
  }
  const double ticks = max_ticks < 1 ? 1 : max_ticks;
  // Starts at the power of ten at or below span/ticks and tries 1, 2 and 5 of each decade upward.
  // For example, span 7 with 5 ticks gives decade 1: 7/1 = 7 is too many, while 7/2 = 3.5 fits, so
  // the step is 2.
  double decade = std::pow(10.0, std::floor(std::log10(span / ticks)));
  for (;;) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (span / (factor * decade) <= ticks) {
        return factor * decade;
      }
    }
    decade *= 10;
  }
}

std::optional<double> ParseSiValue(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars does not accept a leading '+', so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  std::string_view rest(end, static_cast<std::size_t>(text.data() + text.size() - end));
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  if (rest.empty()) return value;
  // 'u' stands for the micro sign. "4.7 k" gives 4700, while any other trailing text makes the
  // whole value unreadable.
  if (rest == "u") rest = "\xB5";
  for (const Prefix& prefix : kPrefixes) {
    if (prefix.exponent != 0 && rest == prefix.symbol) return value * std::pow(10.0, prefix.exponent);
  }
  return std::nullopt;
}

}  // namespace ql
