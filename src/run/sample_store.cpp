// The list of readings and the averaging window: the fixed layout of a list
// line, when lines are appended and when the list starts afresh.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "base/list_line.h"
#include "run/list_time.h"
#include "run/qarn_view.h"

namespace ql {

namespace {

// Copies `text` into `field` of `line`, padded with blanks or cut, so every
// column of the line stays where readers expect it.
void PutField(char* line, const list_line::Field& field, std::string_view text) {
  const std::size_t n = std::min(text.size(), field.width);
  std::memcpy(line + field.first, text.data(), n);
  std::memset(line + field.first + n, ' ', field.width - n);
}

// The same for a NUL-terminated text, of which at most the field's width is read.
void PutText(char* line, const list_line::Field& field, const char* text) {
  PutField(line, field, std::string_view(text, strnlen(text, field.width)));
}

}  // namespace

void CQarnView::BuildListLine(const Reading& reading, WallTime time,
                              char (&line)[kLineLength + 1]) {
  using namespace list_line;
  std::memset(line, ' ', kLength);  // the blank fields between the others
  PutField(line, kTime, ListTimeText(time));
  PutText(line, kPrefix, m_szPrefix);
  PutText(line, kValue, reading.overRange ? list_line::kOverText : m_lcd.display);
  PutText(line, kUnit, m_lcd.unit);
  PutText(line, kField6, m_szField6);
  PutText(line, kField4, m_szField4);
  PutText(line, kName, reading.label);
  line[kLength] = '\0';
  std::replace(line, line + kLength, 'u', kMicroSign);
}

void CQarnView::RecordSample(const Reading& reading, WallTime time, const char* line) {
  // A list holds the lines of one function, one unit and one range only. An
  // overload names no range: it joins the list as it is, and a list it
  // starts takes the range of its first reading that has one.
  const bool newKind =
      reading.classLetter != m_chListClass || std::memcmp(m_lcd.unit, m_szListUnit, 4) != 0;
  const bool rangeKnown = m_nListDecimals != kNoListRange;
  const bool newRange = !reading.overload && rangeKnown && reading.decimals != m_nListDecimals;
  if (newKind || newRange) {
    ClearList("function, unit or range changed");
    m_chListClass = reading.classLetter;
    std::memcpy(m_szListUnit, m_lcd.unit, 4);
    m_szListUnit[4] = '\0';
    m_nListDecimals = reading.overload ? kNoListRange : reading.decimals;
    // A new list starts its first period with its first line.
    m_link.RestartPeriod();
  } else if (!reading.overload && !rangeKnown) {
    m_nListDecimals = reading.decimals;
  }
  m_link.TakeSample();

  // The first line of a list counts in no statistic: they start at the
  // next line in range. A line over range never counts.
  if (!reading.overRange && m_list.Count() >= 1 && !m_bStatsStarted) {
    m_bStatsStarted = 1;
    m_peak.Restart(m_fValue);
    m_minMax.Restart(m_fValue);
    m_dWindowSum = 0.0;
    m_fWindowCount = 0.0f;
  }

  // Into the journal first: a line anyone has seen is never missing there,
  // whenever the program is killed.
  JournalRecord(reading, time, line);
  m_list.Add(line);
  m_host.list.ListAdd(line);
  m_host.list.ListSelect(m_list.Count() - 1);
  m_bNoDataShown = 0;

  if (!reading.overRange) AddWindowValue(m_fValue);
}

void CQarnView::AddWindowValue(float value) {
  m_fWindowCount += 1.0f;
  if (m_fWindowCount > static_cast<float>(kWindowSize)) {
    m_dWindowSum -= static_cast<double>(m_afWindow[0]);
    std::copy(m_afWindow.begin() + 1, m_afWindow.end(), m_afWindow.begin());
    m_fWindowCount = static_cast<float>(kWindowSize);
  }
  m_dWindowSum += static_cast<double>(value);
  m_afWindow[static_cast<std::size_t>(m_fWindowCount) - 1] = value;
}

void CQarnView::ClearForNoClass() { StartNewList("no function"); }

void CQarnView::StartNewList(const char* why) {
  ClearList(why);
  m_chListClass = 0;
  std::memcpy(m_szListUnit, "    ", 5);
  m_nListDecimals = 0;
}

void CQarnView::ClearList(const char* why) {
  if (m_bRunning) JournalListCleared(why);
  m_list.Reset();
  m_bStatsStarted = 0;
  m_host.list.ListReset();
  m_bNoDataShown = 0;
  m_bListFromFile = 0;
}

}  // namespace ql
