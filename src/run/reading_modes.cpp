// The four reading modes of the meter panel: relative reading, dB level
// (conductance for resistance), peak hold and minimum/maximum/average. They
// change what the panel and the boxes beside it show, never the list.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "base/blanks.h"
#include "decode/base_unit.h"
#include "decode/class_letters.h"
#include "run/format_text.h"
#include "run/ids.h"
#include "run/qarn_view.h"

namespace ql {

namespace {

// Shown in place of the level of no voltage or current, and of the
// conductance of a short.
constexpr char kNoLevelText[] = "NONE";
constexpr char kNoConductanceText[] = "INF";

// Power of a voltage q across rk kilo-ohms, in dB relative to 1 mW. No
// voltage carries no power: that has no level.
std::optional<double> VoltageLevel(double q, double rk) {
  if (q == 0.0) return std::nullopt;
  return 10.0 * std::log10(q * q / rk);
}
// Power of a current q through rk kilo-ohms, in dB relative to 1 mW.
std::optional<double> CurrentLevel(double q, double rk) {
  if (q == 0.0) return std::nullopt;
  return 10.0 * std::log10(rk * (1000.0 * q) * (1000.0 * q));
}
// Conductance in nanosiemens; a short has none that can be shown.
std::optional<double> Conductance(double ohms) {
  if (ohms == 0.0) return std::nullopt;
  return 1000000000.0 / ohms;
}

// Digits after the point of an average or a difference shown for a reading
// with `decimals` decimals.
int ShownDecimals(int decimals) { return std::clamp(decimals, 0, 9); }

// Digits after the point of the average box.
int AverageDecimals(int decimals) { return decimals >= 1 && decimals <= 4 ? decimals : 0; }

}  // namespace

void CQarnView::OnButtonRel() {
  if (m_bRel) {
    m_bRel = 0;
    m_host.controls.EnableControl(ctl::kRelGroup, false);
    m_host.controls.EnableControl(ctl::kRelRefText, false);
    return;
  }
  m_fRelRef = m_fValue;
  m_bRel = 1;
  m_bRelCapture = 1;
  m_host.controls.EnableControl(ctl::kRelGroup, true);
  m_host.controls.EnableControl(ctl::kRelRefText, true);
}

void CQarnView::OnButtonDb() {
  if (m_bDb) {
    m_bDb = 0;
    m_host.controls.SetControlText(
        ctl::kRelRefText, FormatText("%s %s %s", m_szPrefix, m_szRelRefText, m_szRelRefUnit));
    m_host.controls.EnableControl(ctl::kDbGroup, false);
    m_host.controls.EnableControl(ctl::kDbRefText, false);
    return;
  }
  m_bDb = 1;
  m_host.controls.EnableControl(ctl::kDbGroup, true);
  m_host.controls.EnableControl(ctl::kDbRefText, true);
  DbReferenceChanged();
}

void CQarnView::OnButtonPeakHold() {
  if (m_bPeakHold) {
    m_bPeakHold = 0;
    m_host.controls.EnableControl(ctl::kStatGroup, false);
    m_host.controls.EnableControl(ctl::kPeakMax, false);
    m_host.controls.EnableControl(ctl::kPeakMin, false);
    return;
  }
  m_bMinMax = 0;
  m_host.controls.SetControlText(ctl::kMinMaxMax, "");
  m_host.controls.SetControlText(ctl::kMinMaxAvg, "");
  m_host.controls.SetControlText(ctl::kMinMaxMin, "");
  m_bPeakHold = 1;
  m_peak.Clear();
  m_host.controls.SetControlText(ctl::kStatGroup, "PEAK HOLD");
  m_host.controls.EnableControl(ctl::kStatGroup, true);
  m_host.controls.EnableControl(ctl::kPeakMax, true);
  m_host.controls.EnableControl(ctl::kPeakMin, true);
}

void CQarnView::OnButtonMinMax() {
  if (m_bMinMax) {
    m_bMinMax = 0;
    m_host.controls.EnableControl(ctl::kStatGroup, false);
    m_host.controls.EnableControl(ctl::kMinMaxMax, false);
    m_host.controls.EnableControl(ctl::kMinMaxAvg, false);
    m_host.controls.EnableControl(ctl::kMinMaxMin, false);
    return;
  }
  m_bPeakHold = 0;
  m_host.controls.SetControlText(ctl::kPeakMax, "");
  m_host.controls.SetControlText(ctl::kPeakMin, "");
  m_dWindowSum = 0.0;
  m_fWindowCount = 0.0f;
  m_bMinMax = 1;
  m_minMax.Clear();
  m_host.controls.SetControlText(ctl::kStatGroup, "MIN/MAX");
  m_host.controls.SetControlText(ctl::kMinMaxMax, "");
  m_host.controls.SetControlText(ctl::kMinMaxAvg, "");
  m_host.controls.SetControlText(ctl::kMinMaxMin, "");
  m_host.controls.EnableControl(ctl::kStatGroup, true);
  m_host.controls.EnableControl(ctl::kMinMaxMax, true);
  m_host.controls.EnableControl(ctl::kMinMaxAvg, true);
  m_host.controls.EnableControl(ctl::kMinMaxMin, true);
}

void CQarnView::ApplyModes(const Reading& reading) {
  if (reading.classLetter != class_letter::kDiode) {
    if (m_bRel) ApplyRelative(reading);
    ApplyExtremes(reading);
  }
  if (m_bDb) ApplyDb(reading);
}

double CQarnView::WindowAverage() const {
  return m_fWindowCount > 0.0f ? m_dWindowSum / static_cast<double>(m_fWindowCount) : 0.0;
}

double CQarnView::RelReference(double factor) const {
  const auto reference = static_cast<double>(m_fRelRef);
  return factor == m_dRelRefFactor ? reference : reference * m_dRelRefFactor / factor;
}

void CQarnView::ShowExtremes(const Reading& reading, const Extremes& extremes, int maxId,
                             int minId) {
  if (!m_bRel) {
    m_host.controls.SetControlText(maxId,
                                   FormatText("MAX:%s%s%s", m_szPrefix, extremes.maxText, m_szUnit));
    m_host.controls.SetControlText(minId,
                                   FormatText("MIN:%s%s%s", m_szPrefix, extremes.minText, m_szUnit));
    return;
  }
  // As the panel shows the difference of a reading.
  const auto reference = static_cast<float>(RelReference(reading.factor));
  const int decimals = ShownDecimals(reading.decimals);
  const auto show = [&](int id, const char* tag, float value) {
    m_host.controls.SetControlText(id, FormatText("%s%s%4.*f%s", tag, m_szPrefix, decimals,
                                                  static_cast<double>(value - reference),
                                                  m_szUnit));
  };
  show(maxId, "MAX:", extremes.max);
  show(minId, "MIN:", extremes.min);
}

void CQarnView::ApplyExtremes(const Reading& reading) {
  // A reading over its range has no value to take in.
  if (m_bPeakHold) {
    if (!reading.overRange) m_peak.Take(m_fValue, m_lcd.display);
    ShowExtremes(reading, m_peak, ctl::kPeakMax, ctl::kPeakMin);
  } else if (m_bMinMax) {
    if (!reading.overRange) m_minMax.Take(m_fValue, m_lcd.display);
    ShowExtremes(reading, m_minMax, ctl::kMinMaxMax, ctl::kMinMaxMin);
    const double reference = m_bRel ? RelReference(reading.factor) : 0.0;
    m_host.controls.SetControlText(
        ctl::kMinMaxAvg, FormatText("AVG:%s%4.*f %s", m_szPrefix, AverageDecimals(reading.decimals),
                                    WindowAverage() - reference, m_szUnit));
  }
}

void CQarnView::ApplyRelative(const Reading& reading) {
  // A reference is never subtracted from a reading of another function or
  // quantity: such a reading takes the reference anew. One of the same
  // quantity in another unit subtracts it converted (RelReference).
  if (reading.classLetter != m_chRelRefClass ||
      BaseUnitOf(TrimBlanks(m_lcd.unit)).unit != BaseUnitOf(TrimBlanks(m_szRelRefUnit)).unit) {
    m_bRelCapture = 1;
  }
  if (m_bRelCapture) {
    // A reading over its range is no reference: the next one in range is.
    if (reading.overRange) return;
    m_bRelCapture = 0;
    m_fRelRef = m_fValue;
    m_dRelRefFactor = reading.factor;
    m_chRelRefClass = reading.classLetter;
    m_host.controls.SetControlText(ctl::kRelRefText,
                                   FormatText("%s %s %s", m_szPrefix, m_szDisplay, m_szUnit));
    std::snprintf(m_szRelRefText, sizeof m_szRelRefText, "%.10s", m_szDisplay);
    std::snprintf(m_szRelRefUnit, sizeof m_szRelRefUnit, "%.10s", m_szUnit);
  }
  // A reading without decimals shows its difference without decimals too.
  const float difference = m_fValue - static_cast<float>(RelReference(reading.factor));
  std::snprintf(m_szDisplay, sizeof m_szDisplay, "%4.*f", ShownDecimals(reading.decimals),
                static_cast<double>(difference));
}

// What the dB mode shows in place of a reading: a level or a conductance.
struct CQarnView::DbForm {
  std::function<std::optional<double>(double)> level;  // of a value in base units
  int decimals;
  const char* unit;
  const char* noLevel;  // shown where `level` gives none
  // The level rises with the reading's magnitude; else it falls with it.
  bool risesWithMagnitude;
};

void CQarnView::ApplyDb(const Reading& reading) {
  const char c = reading.classLetter;
  const double rk = static_cast<double>(m_fDbRefKOhm);
  std::optional<DbForm> form;
  if (class_letter::IsVoltage(c)) {
    form = DbForm{[rk](double q) { return VoltageLevel(q, rk); }, 2, "dB", kNoLevelText, true};
  } else if (class_letter::IsHighCurrent(c)) {
    form = DbForm{[rk](double q) { return CurrentLevel(q, rk); }, 2, "dB", kNoLevelText, true};
  } else if (c == class_letter::kOhm) {
    form = DbForm{Conductance, 1, "nS", kNoConductanceText, false};
  }
  if (form) ApplyDbForm(reading, *form);
  DbReferenceChanged();
}

void CQarnView::ApplyDbForm(const Reading& reading, const DbForm& form) {
  const double f = reading.factor;
  const int d = form.decimals;
  const char* unit = form.unit;
  // The relative mode subtracts the level of the reference.
  std::optional<double> reference = 0.0;
  if (m_bRel) reference = form.level(RelReference(f) * f);
  const auto text = [&](std::optional<double> level) {
    if (!level || !reference) return FormatText("%s", form.noLevel);
    return FormatText("%.*f", d, *level - *reference);
  };
  if (m_bRel) {
    m_host.controls.SetControlText(ctl::kRelRefText,
                                   FormatText("%s %s %s", m_szPrefix,
                                              reference ? FormatText("%.*f", d, *reference).c_str()
                                                        : form.noLevel,
                                              unit));
  }
  const auto show = [&](int id, const char* tag, double q) {
    m_host.controls.SetControlText(
        id, FormatText("%s%s %s %s", tag, m_szPrefix, text(form.level(q)).c_str(), unit));
  };
  // The largest level the panel shows comes from the largest magnitude, the
  // largest conductance from the smallest resistance.
  const auto showExtremes = [&](const Extremes& extremes, int maxId, int minId) {
    const auto largest = static_cast<double>(extremes.largestMagnitude) * f;
    const auto smallest = static_cast<double>(extremes.smallestMagnitude) * f;
    show(maxId, "MAX:", form.risesWithMagnitude ? largest : smallest);
    show(minId, "MIN:", form.risesWithMagnitude ? smallest : largest);
  };
  if (m_bPeakHold) {
    showExtremes(m_peak, ctl::kPeakMax, ctl::kPeakMin);
  } else if (m_bMinMax) {
    showExtremes(m_minMax, ctl::kMinMaxMax, ctl::kMinMaxMin);
    show(ctl::kMinMaxAvg, "AVG:", WindowAverage() * f);
  }
  // The reading's own level as kept, in single precision.
  std::optional<double> level = form.level(reading.scaled);
  m_fDbValue = level ? static_cast<float>(*level) : 0.0f;
  if (level) level = static_cast<double>(m_fDbValue);
  std::snprintf(m_szDisplay, sizeof m_szDisplay, "%s", text(level).c_str());
  std::snprintf(m_szUnit, sizeof m_szUnit, "%s", unit);
}

}  // namespace ql
