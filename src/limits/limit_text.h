#pragma once
// The texts a user types for a limit: a value with an SI prefix, a
// hysteresis as an amount or a percentage, a time. Each refusal says what
// is wrong; the caller names the key or option it came from.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace ql::limits {

// A hysteresis: an amount in the limit's unit, or a percentage of the
// limit's own size, so that a one-sided limit has one too.
struct Hysteresis {
  double amount = 1.0;
  bool percent = true;
  // The band below a high limit (above a low one) a reading must reach
  // before the alarm of `limit` clears.
  double Band(double limit) const;
  bool operator==(const Hysteresis&) const = default;
};

// "11.5", "-3", "250m", "4.7k", "2u" (or the micro sign, UTF-8), "1.5M",
// "100n", "1e-3": finite, with at most one SI prefix after the number.
StatusOr<double> ParseSiValue(std::string_view text);

// "1%", "0.5 %" or an amount as ParseSiValue reads it; never negative.
StatusOr<Hysteresis> ParseHysteresis(std::string_view text);

// "2s", "500ms", "1.5 s", "2min", "1h", or "0"; never negative.
StatusOr<std::chrono::milliseconds> ParseDuration(std::string_view text);

// The texts the parsers above read back, whatever the locale: "11.5",
// "4.7k", "250m", "5u" (15 digits at most); "1%" or an amount; "2s",
// "500ms", "0".
std::string SiText(double value);
std::string HysteresisText(const Hysteresis& hysteresis);
std::string DurationText(std::chrono::milliseconds time);

// An alarm command as one settings value: words apart at blanks, a word
// with blanks in double quotes or with its blanks after a backslash
// (`notify-send "battery low"`, `notify-send battery\ low`). It becomes an
// argument list, never a shell's command line: no variables, globs or pipes.
StatusOr<std::vector<std::string>> ParseCommandText(std::string_view text);
// The text ParseCommandText reads back as `words`; blanks, quotes and
// backslashes in a word are escaped with a backslash, so the value never
// starts with a quote.
std::string CommandText(const std::vector<std::string>& words);

}  // namespace ql::limits
