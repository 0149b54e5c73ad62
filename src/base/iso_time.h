#pragma once
// A moment as ISO 8601 local time with milliseconds and its UTC offset:
// 2026-12-10T14:02:37.250+01:00. One text for the journal's readers, the
// published messages and an alarm command's environment.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace ql {

// Any int64 microseconds plus any offset is a 64-bit time_t in a year an
// int holds, so gmtime_r cannot fail here.
static_assert(sizeof(std::time_t) >= sizeof(std::int64_t));

inline std::string IsoTime(std::int64_t utc_us, std::int32_t offset_s) {
  // The offset joins whole seconds: added to microseconds it may overflow.
  const std::int64_t floor_s = utc_us / 1'000'000 - (utc_us % 1'000'000 < 0 ? 1 : 0);
  const std::time_t seconds = floor_s + offset_s;
  const std::int64_t micros = (utc_us % 1'000'000 + 1'000'000) % 1'000'000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  const auto offset_min =
      static_cast<int>((offset_s < 0 ? -std::int64_t{offset_s} : offset_s) / 60);
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02d:%02d", date, static_cast<int>(micros / 1000),
                offset_s < 0 ? '-' : '+', offset_min / 60, offset_min % 60);
  return text;
}

}  // namespace ql
