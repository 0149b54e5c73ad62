#pragma once
// The blanks that pad the meter's and the list's fixed-width texts: a field
// as a person reads it is the field without them.

#include <string_view>

namespace ql {

// `text` without the blanks at either end.
constexpr std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// `text` without the blanks at its end.
constexpr std::string_view TrimTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace ql
