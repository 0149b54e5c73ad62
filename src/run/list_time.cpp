/*
 * Builds the list's HH:MM:SS column from a sample's WallTime by plain arithmetic, so neither the
 * locale nor the C time functions can change it.
 */
#include "run/list_time.h"

#include <cstdint>

namespace ql {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kSecondsPerDay = std::int64_t{24} * 60 * 60;

void PutTwoDigits(char* at, std::int64_t n) {
  at[0] = static_cast<char>('0' + n / 10);
  at[1] = static_cast<char>('0' + n % 10);
}

}  // namespace

std::string ListTimeText(WallTime time) {
  // Rounded down, also before 1970: a clock shows a second once it began.
  std::int64_t seconds = time.utc_us / kMicrosPerSecond;
  // Division truncates toward zero: -1500000 us gives -1 s here, stepped down to -2.
  if (time.utc_us % kMicrosPerSecond < 0) --seconds;
  std::int64_t ofDay = (seconds + time.utc_offset_s) % kSecondsPerDay;
  // The remainder is negative before 1970 or with a negative offset; this wraps it into 0..86399.
  if (ofDay < 0) ofDay += kSecondsPerDay;
  char text[] = "00:00:00";
  PutTwoDigits(text, ofDay / 3600);
  PutTwoDigits(text + 3, ofDay / 60 % 60);
  PutTwoDigits(text + 6, ofDay % 60);
  return text;
}

}  // namespace ql
