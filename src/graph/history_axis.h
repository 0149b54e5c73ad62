#pragma once
// The history window's axes without a painter: which time step fits a span
// (days down to milliseconds), where its ticks fall, and which SI prefix
// and value step fit the visible values. Plain arithmetic so a table test
// can hold it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// The finest field a time tick's label needs.
enum class TimeField { kDays, kHours, kMinutes, kSeconds, kMilliseconds };

struct TimeStep {
  std::int64_t ms = 1;
  TimeField field = TimeField::kMilliseconds;
};

// The smallest step from a ladder of round steps (1, 2, 5 ms ... 30 s,
// 1 ... 30 min, 1 ... 12 h, 1, 2, 7 days and whole weeks beyond) that puts
// at most `max_ticks` ticks over `span_ms`.
TimeStep ChooseTimeStep(std::int64_t span_ms, int max_ticks);

// The multiples of `step` in [from_ms, to_ms], counted in local time:
// `utc_offset_ms` is added before aligning, so day ticks fall at midnight.
std::vector<std::int64_t> TimeTicks(TimeStep step, std::int64_t from_ms, std::int64_t to_ms,
                                    std::int64_t utc_offset_ms);

struct SiPrefix {
  int exponent = 0;    // a multiple of 3 from -12 to 9
  std::string symbol;  // Latin-1: "p", "n", "\xB5", "m", "", "k", "M", "G"
  double Scale(double base_value) const;
};

// The prefix that shows the larger magnitude of `low` and `high` with one
// to three digits before the point; none for zero.
SiPrefix ChooseSiPrefix(double low, double high);

// A value as a user types it, with an SI prefix or none: "250m", "1.5",
// "-3 k", "20\xB5" or "20u" (Latin-1). nullopt for anything else.
std::optional<double> ParseSiValue(std::string_view text);

// A round value step (1, 2 or 5 times a power of ten) that puts at most
// `max_ticks` ticks over `span`; 0 for an empty span.
double ChooseValueStep(double span, int max_ticks);

}  // namespace ql
