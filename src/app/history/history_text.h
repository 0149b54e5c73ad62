#pragma once
// How the history window writes times and values: a span's length, a
// figure in its base unit with the SI prefix that fits it (a moment in the
// run's local time is HistoryLocalTime's, beside the picture).

#include <QString>

#include <cstdint>
#include <string>

namespace ql {

// "12.500 s" below a minute, else "1:02:03" (or with days).
QString SpanText(std::int64_t ms);

// "2 h 3 min", "3 min 4 s", "12.345 s": a time as a user reads it.
QString DurationWords(double ms);

// "1.234567 mV": seven significant digits, the prefix that gives one to
// three digits before the point; `unit` is Latin-1.
QString SiValueText(double value, const std::string& unit);

}  // namespace ql
