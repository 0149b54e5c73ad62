/*
 * Turns a --from or --to text into signed milliseconds from the run's start. ParseHistoryTime
 * matches the whole text against two regexes and passes the match to Offset for a "+N<unit>" text
 * or to Iso for a date and time. Offsets are never negative, while ISO times may fall before the
 * start. Both are refused beyond kMostMs either way.
 */
#include "cli/history_time.h"

#include <cmath>
#include <ctime>
#include <regex>
#include <string>

#include "cli/args.h"

namespace ql::cli {

namespace {

// The offset regex admits only s, m, h or d, so the default stands for d alone.
constexpr double MsPerUnit(char unit) {
  switch (unit) {
    case 's':
      return 1e3;
    case 'm':
      return 60e3;
    case 'h':
      return 3600e3;
    default:
      return 86400e3;  // 'd'
  }
}

// The most ms either way a time may lie from the run's start: a thousand
// years, far inside an int64 and a double's exact integers.
constexpr double kMostMs = 1000.0 * 366 * 86400e3;

std::optional<std::int64_t> Offset(const std::smatch& m) {
  const std::optional<double> number = ParseNumber(m[1].str(), 0, kMostMs);
  if (!number) return std::nullopt;
  // The number is capped at kMostMs before scaling, so days can still overshoot; the check below
  // catches that. For example, "+1.5m" gives 1.5 × 60e3 = 90000 ms.
  const double ms = std::round(*number * MsPerUnit(m[2].str()[0]));
  if (ms > kMostMs) return std::nullopt;
  return static_cast<std::int64_t>(ms);
}

int Field(const std::smatch& m, std::size_t i) { return std::stoi(m[i].str()); }

std::optional<std::int64_t> Iso(const std::smatch& m, std::int64_t start_us) {
  std::tm tm{};
  tm.tm_year = Field(m, 1) - 1900;
  tm.tm_mon = Field(m, 2) - 1;
  tm.tm_mday = Field(m, 3);
  tm.tm_hour = Field(m, 4);
  tm.tm_min = Field(m, 5);
  tm.tm_sec = Field(m, 6);
  if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
      tm.tm_sec > 59)
    return std::nullopt;
  // These are kept before timegm or mktime normalise tm in place, for the check further down.
  const int day = tm.tm_mday, month = tm.tm_mon;
  std::time_t seconds = 0;
  if (m[8].matched) {
    seconds = timegm(&tm);
    if (m[8].str() != "Z") {
      const int hours = Field(m, 10), minutes = Field(m, 11);
      if (hours > 23 || minutes > 59) return std::nullopt;
      const int offset = (hours * 60 + minutes) * 60;
      // An offset of +01:00 takes 3600 s off the local time to reach UTC; a '-' sign adds it
      // instead.
      seconds -= m[9].str() == "-" ? -offset : offset;
    }
  } else {
    // mktime reads tm as local time, and -1 lets it work out daylight saving itself.
    tm.tm_isdst = -1;
    seconds = std::mktime(&tm);
  }
  // A day the month does not have (31 April) was carried into the next.
  if (tm.tm_mday != day || tm.tm_mon != month) return std::nullopt;
  double fraction_ms = 0;
  // The fraction ".25" becomes "0.25", then 250 ms.
  if (m[7].matched) fraction_ms = std::stod("0" + m[7].str()) * 1e3;
  const double ms =
      static_cast<double>(seconds) * 1e3 + fraction_ms - static_cast<double>(start_us) / 1e3;
  if (std::abs(ms) > kMostMs) return std::nullopt;
  // floor rounds toward the earlier time, so half a millisecond before the start gives -1.
  return static_cast<std::int64_t>(std::floor(ms));
}

}  // namespace

std::optional<std::int64_t> ParseHistoryTime(std::string_view text, std::int64_t start_us) {
  static const std::regex offset(R"(\+([0-9]+(?:\.[0-9]+)?)([smhd]))");
  static const std::regex iso(
      R"(([0-9]{4})-([0-9]{2})-([0-9]{2})[T ]([0-9]{2}):([0-9]{2}):([0-9]{2})(\.[0-9]{1,6})?)"
      R"((Z|([+-])([0-9]{2}):?([0-9]{2}))?)");
  const std::string whole(text);
  std::smatch m;
  if (std::regex_match(whole, m, offset)) return Offset(m);
  if (std::regex_match(whole, m, iso)) return Iso(m, start_us);
  return std::nullopt;
}

}  // namespace ql::cli
