/*
 * Turns lengths in milliseconds and values in a base unit into the text the history window shows.
 * Spans of a minute or more go through journal::DurationText, and values through ChooseSiPrefix.
 */
#include "app/history/history_text.h"

#include <cmath>

#include "graph/history_axis.h"
#include "journal/journal_reader.h"

namespace ql {

namespace {

constexpr int kSignificantDigits = 7;

}  // namespace

QString SpanText(std::int64_t ms) {
  // Below a minute, the time is written as seconds with three decimals, so 12500 gives "12.500 s".
  // From 60000 on, DurationText is handed microseconds.
  if (ms < 60'000) return QStringLiteral("%1 s").arg(static_cast<double>(ms) / 1000, 0, 'f', 3);
  return QString::fromStdString(journal::DurationText(ms * 1000));
}

QString DurationWords(double ms) {
  const auto whole_s = static_cast<std::int64_t>(std::llround(ms / 1000));
  // The time is rounded to whole seconds first, so 7385000 ms gives 7385 s, written as "2 h 3
  // min", and the leftover 5 s is dropped.
  if (whole_s >= 3600) return QStringLiteral("%1 h %2 min").arg(whole_s / 3600).arg(whole_s % 3600 / 60);
  if (whole_s >= 60) return QStringLiteral("%1 min %2 s").arg(whole_s / 60).arg(whole_s % 60);
  return QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 3);
}

QString SiValueText(double value, const std::string& unit) {
  // The value is passed as both ends of the range, so the prefix is chosen for it alone.
  const SiPrefix prefix = ChooseSiPrefix(value, value);
  return QStringLiteral("%1 %2%3")
      .arg(QString::number(prefix.Scale(value), 'g', kSignificantDigits),
           QString::fromLatin1(prefix.symbol.c_str()), QString::fromLatin1(unit.c_str()));
}

}  // namespace ql
