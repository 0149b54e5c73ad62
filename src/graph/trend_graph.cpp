/*
 * Draws the meter panel's trend graph from the newest list lines. The lines are read once into
 * graphValue together with their over-range flags, and then the frame is drawn. The scale is
 * chosen from one scale line, its texts are drawn, and graphValue is filled again by RereadValues
 * under that scale. After the label is copied out, the values are plotted as a polyline or as
 * bars. The over-range flags are kept from the first pass, so the plot skips the same lines that
 * were read as over range.
 */
#include "graph/trend_graph.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graph/display_form.h"
#include "graph/graph_scale.h"
#include "graph/list_columns.h"
#include "graph/graph_values.h"
#include "graph/panel_geometry.h"

namespace ql {
namespace {

constexpr int kMaxSamples = static_cast<int>(kGraphValueCount);
// X of the vertical axis and of sample 0; every sample's x is counted from here.
constexpr int kLeft = 45;
// Y of the horizontal axis; plotted y values are measured upward from it.
constexpr int kBottom = 135;
// 129 pixels from the bottom to the top of the scale.
constexpr double kPixelFraction = 0.007751937984496124;

// Axes run from (kLeft, 5) down to kBottom and across to x 445. Five ticks sit 80 pixels apart,
// the last at 45 + 400 = 445, the axis end. The labels 0 to 5 go under the origin and under each
// tick.
void DrawFrame(Canvas& canvas) {
  canvas.FillRect(0, 0, panel::kRight, panel::kBottom, kGreen);
  canvas.SetTransparentText(true);
  canvas.MoveTo(kLeft, 5);
  canvas.LineTo(kLeft, kBottom);
  canvas.LineTo(445, kBottom);
  for (int k = 1; k <= 5; ++k) {
    canvas.MoveTo(kLeft + 80 * k, 132);
    canvas.LineTo(kLeft + 80 * k, 138);
  }
  for (int k = 0; k <= 5; ++k) canvas.Text(41 + 80 * k, 138, std::to_string(k));
  canvas.Text(185, 152, "100 Samples / Div");
}

}  // namespace

void DrawTrendGraph(Canvas& canvas, const LineSource& list, int form,
                    GraphValues& graphValue, char (&graphLabel)[10]) {
  const int count = list.Count();
  if (count <= 0) return;
  const int n = std::min(count, kMaxSamples);
  // The flags are kept apart from graphValue because RereadValues gets graphValue to fill again,
  // and the plot loop still needs to know which lines were over range.
  std::array<bool, kGraphValueCount> over{};
  for (int i = 0; i < n; ++i) {
    const std::string line = list.Line(count - n + i);
    const auto k = static_cast<std::size_t>(i);
    graphValue[k] = ValueAt(line, list_line::kValue);
    over[k] = list_line::IsOverRange(line);
  }

  DrawFrame(canvas);

  // The scale line is looked for only among the plotted lines, from count - n up to count.
  const std::string scaleLine = list.Line(ScaleLineIndex(list, count - n, count));
  GraphScale scale = ChooseScale(scaleLine);
  DrawScaleTexts(canvas, scale);
  RereadValues(list, 0, n, scale, graphValue);
  // A fixed 10 bytes are copied, so scale.label must hold at least that many.
  std::memcpy(graphLabel, scale.label, sizeof graphLabel);
  DrawVerticalLabel(canvas, scaleLine, scale);

  // Other forms stop here, with frame, scale texts and label drawn but no plot.
  if (form != FORM_LINE && form != FORM_BAR) return;
  bool penDown = false;
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (over[k]) {
      // Lifting the pen makes the next valid point start a new stroke instead of joining across
      // the gap.
      penDown = false;
      continue;
    }
    // For example, sample 7 lands at 45 + 28 / 5 = 50, and sample 499 at 45 + 399 = 444, just
    // inside the axis end.
    const int x = kLeft + 4 * i / 5;  // 80 pixels per 100 samples, truncated
    const int y = kBottom - ScaleUnits(graphValue[k], scale.max, scale.min, kPixelFraction, 129);
    if (form == FORM_BAR) {
      // A bar runs from the scale's foot line to the value, up or down depending on which side of
      // the foot the value lies.
      canvas.SetPixel(x, scale.yFoot, kBlue);
      canvas.MoveTo(x, scale.yFoot);
      canvas.LineTo(x, y);
    } else {
      // A point after a break starts its own stroke, as the first does.
      if (!penDown) canvas.MoveTo(x, y);
      canvas.LineTo(x, y);
      penDown = true;
    }
  }
}

}  // namespace ql
