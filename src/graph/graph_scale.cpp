/*
 * Picks the trend graph's fixed vertical scale from one list line, then draws that scale's texts
 * and label. ChooseScale reads the function name to choose a case and the decimal-point position
 * (PointIndex) to choose a row of a range family, then builds the bracketed label. ScaleLineIndex
 * decides which line to read. For logic and diode scales, RereadValues must run after ChooseScale,
 * since it follows scale.reread and widens max and min. ScaleUnits then maps values into plot
 * units, and both draw functions read the same GraphScale.
 */
#include "graph/graph_scale.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graph/list_columns.h"
#include "graph/graph_values.h"

namespace ql {
namespace {

// One row per decimal-point position: '.' 2, 3 or 4 characters into the
// value field, none.
struct Family {
  std::array<float, 4> max;
  std::array<std::string_view, 4> top;
  std::array<std::string_view, 4> bottom;  // bipolar families only
};

// Indexed by PointIndex: a point 2 characters into the value field picks 4 and "4.000", and no
// point picks 4000 and "4000".
constexpr Family kFamily4{{4.0f, 40.0f, 400.0f, 4000.0f},
                          {"4.000", "40.00", "400.0", "4000"},
                          {"-4.000", "-40.00", "-400.0", "-4000"}};
// This family is only ever set unipolar, so SetFamily never reads its empty bottom texts.
constexpr Family kFamily5{
    {5.0f, 50.0f, 500.0f, 5000.0f}, {"5.000", "50.00", "500.0", "5000"}, {"", "", "", ""}};

// 0 for '.' 2 characters into the value field, 1 for 3, 2 for 4, 3 for no point.
int PointIndex(std::string_view line) {
  // Only the first '.' among positions 2, 3 and 4 counts; with none of them a point, the result is
  // 3.
  for (std::size_t k = 0; k < 3; ++k) {
    if (ColumnChar(line, list_line::kValue.At(2 + k)) == '.') return static_cast<int>(k);
  }
  return 3;
}

// The character `k` places into the function name of `line`.
char NameChar(std::string_view line, std::size_t k) {
  return ColumnChar(line, list_line::kName.At(k));
}

void SetFamily(GraphScale& scale, const Family& family, bool bipolar, int point) {
  auto k = static_cast<std::size_t>(point);
  scale.max = family.max[k];
  scale.min = bipolar ? -family.max[k] : 0.0f;
  scale.bipolar = bipolar;
  // Bars stand on the middle line (71) for a bipolar scale and on the bottom line (135) for a
  // scale starting at 0.
  scale.yFoot = bipolar ? 71 : 135;
  scale.noDecimalPoint = point == 3;
  scale.topText = family.top[k];
  scale.bottomText = bipolar ? family.bottom[k] : std::string_view();
}

void SetFixed(GraphScale& scale, float max, float min, std::string_view top,
              std::string_view bottom) {
  scale.max = max;
  scale.min = min;
  scale.bipolar = min < 0.0f;
  scale.yFoot = scale.bipolar ? 71 : 135;
  // Whether the top text holds a point decides the x positions DrawScaleTexts uses.
  scale.noDecimalPoint = top.find('.') == std::string_view::npos;
  scale.topText = top;
  scale.bottomText = bottom;
}

}  // namespace

GraphScale ChooseScale(std::string_view line, ScaleMedium medium) {
  auto c = [&](std::size_t k) { return NameChar(line, k); };
  auto name3 = [&](std::string_view three) {
    return c(0) == three[0] && c(1) == three[1] && c(2) == three[2];
  };
  const int point = PointIndex(line);
  GraphScale scale;
  auto family = [&](ScaleCase kind) {
    scale.kind = kind;
    if (kind == ScaleCase::kU5) {
      SetFamily(scale, kFamily5, false, point);
    } else {
      SetFamily(scale, kFamily4, kind == ScaleCase::kB4, point);
    }
  };
  // The unit part is copied before the cases run, because the diode case, and the logic case on
  // screen, overwrite it.
  for (std::size_t k = 0; k < 4; ++k) scale.unitPart[k] = ColumnChar(line, list_line::kUnit.At(k));

  // The names in order of precedence; several share a scale.
  // NOLINTBEGIN(bugprone-branch-clone)
  if (name3("ACV")) {
    family(ScaleCase::kU4);
  } else if (name3("DCV")) {
    family(ScaleCase::kB4);
  } else if (c(0) == 'm' && c(1) == 'V' && c(4) == 'A') {
    family(ScaleCase::kU4);
  } else if (c(0) == 'm' && c(1) == 'V' && c(4) == 'D') {
    family(ScaleCase::kB4);
  } else if (name3("OHM")) {
    family(ScaleCase::kU4);
  } else if (c(0) == 'n' && c(1) == 'S' && c(2) == ' ') {
    family(ScaleCase::kU4);
  } else if (c(3) == 'D' && c(4) == 'I' && c(5) == 'O') {
    // Diode values are reread from the diode value field, and the label's unit is forced to "Vdc
    // ".
    scale.kind = ScaleCase::kDiode;
    SetFixed(scale, 4.0f, -4.0f, "4.000", "-4.000");
    scale.reread = &list_line::kDiodeValue;
    std::memcpy(scale.unitPart, "Vdc ", 4);
  } else if (name3("CAP")) {
    family(ScaleCase::kU4);
  } else if (c(0) == 'm' && c(1) == 'A' && c(4) == 'A') {
    family(ScaleCase::kU4);
  } else if (c(0) == 'm' && c(1) == 'A' && c(4) == 'D') {
    family(ScaleCase::kB4);
  } else if (c(0) == '2' && c(1) == '0' && c(5) == 'A') {
    scale.kind = ScaleCase::kAmps20Ac;
    SetFixed(scale, 20.0f, 0.0f, "20.00", "");
  } else if (c(0) == '2' && c(1) == '0' && c(5) == 'D') {
    scale.kind = ScaleCase::kAmps20Dc;
    SetFixed(scale, 20.0f, -20.0f, "20.00", "-20.00");
  } else if (name3("LOG")) {
    scale.kind = ScaleCase::kLogic;
    // Logic starts at -2 .. 2 with no scale texts; DrawScaleTexts draws Hi, Mid and Lo instead,
    // and values are reread from the value field.
    SetFixed(scale, 2.0f, -2.0f, "", "");
    scale.reread = &list_line::kValue;
    if (medium == ScaleMedium::kScreen) std::memcpy(scale.unitPart, "    ", 4);
  } else if (name3("SIG")) {
    family(ScaleCase::kU5);
  } else if (name3("TEM") || name3("HUM") || name3("PRE") || name3(" A ") || name3("SET") ||
             name3("SEL")) {
    family(ScaleCase::kB4);
  } else if (c(0) == 'F' && c(1) == 'R') {
    family(ScaleCase::kU5);
  } else if (c(0) == 'h' && c(1) == 'F') {
    scale.kind = ScaleCase::kHfe;
    SetFixed(scale, 4000.0f, 0.0f, "4000", "");
  } else {
    family(ScaleCase::kB4);
  }
  // NOLINTEND(bugprone-branch-clone)

  char* out = scale.label;
  // Three name characters, '[', four unit characters, ']' and the NUL fill exactly the 10 bytes of
  // label.
  for (std::size_t k = 0; k < 3; ++k) *out++ = c(k);
  *out++ = '[';
  for (char ch : std::string_view(scale.unitPart, 4)) *out++ = ch;
  *out++ = ']';
  *out = '\0';
  return scale;
}

int ScaleLineIndex(const LineSource& list, int first, int end) {
  const int usual = list.Count() > 1 ? 1 : 0;
  if (!list_line::IsOverRange(list.Line(usual))) return usual;
  for (int i = first; i < end; ++i) {
    if (!list_line::IsOverRange(list.Line(i))) return i;
  }
  return usual;
}

int ScaleUnits(float value, float max, float min, double unitFraction, int limit) {
  const double step = static_cast<double>(max - min) * unitFraction;
  // With max 4, min -4, unitFraction 0.01 and limit 100, the step is 0.08. A value of 1 then gives
  // 5 / 0.08 = 62.5, which truncates to 62. A NaN quotient fails both tests below and gives 0.
  const double quotient = static_cast<double>(value - min) / step;
  if (quotient >= static_cast<double>(limit)) return limit;
  if (quotient > 0.0) return static_cast<int>(quotient);
  return 0;
}

void DrawScaleTexts(Canvas& canvas, const GraphScale& scale) {
  if (scale.kind == ScaleCase::kLogic) {
    canvas.Text(30, 32, "Hi");
    canvas.Text(20, 62, "Mid");
    canvas.Text(28, 95, "Lo");
    return;
  }
  // A top text without a point starts 5 units further right. The zero sits on the middle line (62)
  // when bipolar, else at the bottom (125).
  canvas.Text(scale.noDecimalPoint ? 12 : 7, 2, scale.topText);
  if (!scale.bottomText.empty()) canvas.Text(scale.noDecimalPoint ? 7 : 2, 125, scale.bottomText);
  canvas.Text(35, scale.bipolar ? 62 : 125, "0");
}

void RereadValues(const LineSource& list, int first, int count, GraphScale& scale,
                  GraphValues& values) {
  if (scale.reread == nullptr) return;
  // The end is clamped to the list and to the value array, and first to 0, so no index past either
  // is touched.
  const int end = std::min({first + count, list.Count(), static_cast<int>(values.size())});
  for (int i = std::max(first, 0); i < end; ++i) {
    const std::string line = list.Line(i);
    if (list_line::IsOverRange(line)) continue;
    float v = ValueAt(line, *scale.reread);
    values[static_cast<std::size_t>(i)] = v;
    // An else-if is enough, since no value can be above max and below min at once while min <=
    // max.
    if (v > scale.max) {
      scale.max = v;
    } else if (v < scale.min) {
      scale.min = v;
    }
  }
}

void DrawVerticalLabel(Canvas& canvas, std::string_view line, const GraphScale& scale) {
  auto c = [&](std::size_t k) { return NameChar(line, k); };
  if (c(0) == 'L' && c(1) == 'O' && c(2) == 'G') {
    canvas.VerticalText(8, 102, " LOGIC");
  } else if (c(0) == 'h' && c(1) == 'F') {
    canvas.VerticalText(8, 102, "  hFE ");
  } else {
    // The first 9 characters of label are everything before its NUL.
    canvas.VerticalText(12, 102, std::string_view(scale.label, 9));
  }
}

}  // namespace ql
