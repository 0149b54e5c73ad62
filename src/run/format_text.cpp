/*
 * Formats printf-style text into a std::string: it tries a 128-byte stack buffer first, and
 * formats a second time, straight into the string, only when the result does not fit.
 */
#include "run/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace ql {

std::string FormatText(const char* format, ...) {
  char small[128];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy.
  va_copy(again, args);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (needed < 0) {
    va_end(again);
    return text;
  }
  if (static_cast<std::size_t>(needed) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(needed));
  } else {
    text.resize(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(needed));
  }
  va_end(again);
  return text;
}

}  // namespace ql
