#pragma once
// How a sample's list line and time are kept in the journal, smaller than
// the core holds them: the line in UTF-8 without its trailing blanks, the
// time in milliseconds from the run's start. Both come back exactly as the
// list had them for every line the view records (61 columns).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/blanks.h"
#include "base/latin1.h"
#include "base/list_line.h"

namespace ql::journal {

// The stored text of list line `latin1`.
inline std::string StoredLine(std::string_view latin1) {
  return Latin1ToUtf8(TrimTrailingBlanks(latin1));
}

// Appends the list line of stored text `utf8` to `out`: Latin-1, filled
// with blanks to the list's columns.
inline void AppendListLine(std::string& out, std::string_view utf8) {
  const std::size_t begin = out.size();
  AppendUtf8AsLatin1(out, utf8);
  if (out.size() - begin < list_line::kLength) out.resize(begin + list_line::kLength, ' ');
}

// `a` divided by `kDivisor`, rounded down. The divisor is a positive
// constant, so no quotient overflows whatever `a` a journal holds.
template <std::int64_t kDivisor>
constexpr std::int64_t FloorDiv(std::int64_t a) {
  static_assert(kDivisor > 0);
  return a / kDivisor - (a % kDivisor < 0 ? 1 : 0);
}

// The sample's time, UTC microseconds, to the millisecond; none when the
// start and milliseconds of a damaged journal give a time int64 cannot hold.
constexpr std::optional<std::int64_t> SampleUtcUs(std::int64_t start_us, std::int64_t ms) {
  std::int64_t sample_ms = 0;
  std::int64_t us = 0;
  if (__builtin_add_overflow(FloorDiv<1000>(start_us), ms, &sample_ms) ||
      __builtin_mul_overflow(sample_ms, std::int64_t{1000}, &us))
    return std::nullopt;
  return us;
}

// A sample's time as stored: whole milliseconds from the run's start, so
// that the start's milliseconds plus it give the sample's own. None for a
// time SampleUtcUs could not give back: the int64's first 808 us, whose
// millisecond starts below it.
constexpr std::optional<std::int64_t> MsSinceStart(std::int64_t utc_us, std::int64_t start_us) {
  const std::int64_t ms = FloorDiv<1000>(utc_us) - FloorDiv<1000>(start_us);
  if (!SampleUtcUs(start_us, ms)) return std::nullopt;
  return ms;
}

}  // namespace ql::journal
