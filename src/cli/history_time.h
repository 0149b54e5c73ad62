#pragma once
// The times history takes for --from and --to: an ISO 8601 time, with an
// offset from UTC (Z, +01:00, +0100) or without one (local time), to the
// second or a fraction of it; or an offset from the run's start: +90s,
// +15m, +2h, +1d (a decimal number before the letter).

#include <cstdint>
#include <optional>
#include <string_view>

namespace ql::cli {

// `text` as ms from the run's start `start_us` (UTC microseconds); nullopt
// when it is neither form or out of range.
std::optional<std::int64_t> ParseHistoryTime(std::string_view text, std::int64_t start_us);

// What ParseHistoryTime takes, for the usage error.
inline constexpr const char* kHistoryTimeForms =
    "an ISO 8601 time such as 2026-12-10T14:02:37 or 2026-12-10T14:02:37+01:00, or an offset "
    "from the run's start such as +90s, +15m, +2h or +1d";

}  // namespace ql::cli
