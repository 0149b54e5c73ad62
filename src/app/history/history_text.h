#pragma once
// How the history window writes times and values: a moment in the run's
// local time, a span's length, a figure in its base unit with the SI
// prefix that fits it.

#include <QString>

#include <cstdint>
#include <string>

namespace ql {

// "2026-12-10 14:02:37.250": the moment `ms` after a run's start
// (`start_us` UTC), in the run's local time (`offset_s` east of UTC).
QString RunLocalTime(std::int64_t start_us, std::int32_t offset_s, std::int64_t ms);

// "12.500 s" below a minute, else "1:02:03" (or with days).
QString SpanText(std::int64_t ms);

// "2 h 3 min", "3 min 4 s", "12.345 s": a time as a user reads it.
QString DurationWords(double ms);

// "1.234567 mV": seven significant digits, the prefix that gives one to
// three digits before the point; `unit` is Latin-1.
QString SiValueText(double value, const std::string& unit);

}  // namespace ql
