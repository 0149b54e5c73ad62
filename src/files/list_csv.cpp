/*
 * Builds CSV text from the lines of a reading list. It writes a header row, then one row per line
 * holding its time, the seconds elapsed since the first readable time, its value, an over flag,
 * its unit and its function name. SecondsOfDay parses each time, and one ElapsedSeconds kept
 * across the loop turns those times into a running count that carries on past midnight.
 */
#include "files/list_csv.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/blanks.h"
#include "base/latin1.h"
#include "base/list_line.h"

namespace ql {

namespace {

constexpr int kSecondsPerDay = 86'400;

// Seconds since midnight of a time "H:MM:SS" or "HH:MM:SS".
std::optional<int> SecondsOfDay(std::string_view time) {
  int parts[3] = {};
  std::size_t part = 0;
  std::size_t digits = 0;
  for (char c : time) {
    if (c == ':' && digits > 0 && part < 2) {
      ++part;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 2) {
      parts[part] = parts[part] * 10 + (c - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  // Seconds up to 60 are accepted. Each part has one or two digits and the last has exactly two,
  // so "1:05:30" gives (1*60+5)*60+30 = 3930.
  if (part != 2 || digits != 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 60)
    return std::nullopt;
  return (parts[0] * 60 + parts[1]) * 60 + parts[2];
}

// Seconds from the first readable time, across midnights.
class ElapsedSeconds {
 public:
  std::optional<int> Next(std::string_view time) {
    const std::optional<int> now = SecondsOfDay(time);
    if (!now) return std::nullopt;
    if (!first_) first_ = last_ = *now;
    // A time earlier than the last one counts as the next day. If the first time was 23:59:50 and
    // the next is 00:00:10, the result is 86400 + 10 - 86390 = 20. An unreadable time returns
    // early and leaves the state unchanged.
    if (*now < last_) day_ += kSecondsPerDay;
    last_ = *now;
    return day_ + *now - *first_;
  }

 private:
  std::optional<int> first_;
  int last_ = 0;
  int day_ = 0;
};

}  // namespace

std::string ListCsv(const LineSource& lines, const CsvChoices& choices) {
  std::string csv;
  CsvRows rows(csv, choices);
  for (const char* name : {"time", "seconds", "value", "over", "unit", "function"})
    rows.Plain(name);
  rows.EndRow();
  ElapsedSeconds elapsed;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string text = lines.Line(i);
    std::string_view line = text;
    // A line read from a reading file keeps its line feed.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const std::string_view time = TrimBlanks(list_line::Text(line, list_line::kTime));
    const std::string_view value = TrimBlanks(list_line::Text(line, list_line::kValue));
    const bool over = value == "OVER";
    rows.Text(Latin1ToUtf8(time));
    if (const std::optional<int> seconds = elapsed.Next(time)) {
      rows.Plain(std::to_string(*seconds));
    } else {
      rows.Plain({});
    }
    // An over-range line has no number, so its value cell stays empty and only the over column
    // marks it.
    if (over) {
      rows.Plain({});
    } else {
      rows.NumberText(Latin1ToUtf8(value));
    }
    rows.Plain(over ? "yes" : "no");
    rows.Text(Latin1ToUtf8(TrimBlanks(list_line::Text(line, list_line::kUnit))));
    // The name runs to the end of the line: a line from a file may be longer.
    rows.Text(Latin1ToUtf8(TrimBlanks(line.substr(std::min(list_line::kName.first, line.size())))));
    rows.EndRow();
  }
  return csv;
}

}  // namespace ql
