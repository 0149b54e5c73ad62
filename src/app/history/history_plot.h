#pragma once
// The history's picture, drawn with QPainter: a date-time axis whose ticks
// fit the span, a value axis in the base unit with the SI prefix of the
// values shown, the envelope as one batch of min-max segments (a segment a
// pixel column), the samples themselves as polylines when zoomed in, never
// one across a gap, and the run's marks as ticks on the time axis with
// their text as a tooltip. Over it: the band of a Ctrl+drag (zooms to it),
// the shaded span of a Shift+drag (the statistics' span) and the reading
// under the mouse. The right button on a mark's tick offers to change it.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal/history_reader.h"

namespace ql {

// What lies under the mouse: its time, and the value at its height in the
// value axis's prefix (empty before anything is drawn).
struct HistoryCursor {
  double ms = 0;  // from the run's start
  QString value;
};

struct HistoryMarkTick {
  std::int64_t id = 0;  // the journal's
  std::int64_t ms = 0;  // from the run's start
  QString text;
};

class HistoryPlot : public QWidget {
  Q_OBJECT

 public:
  // What the mouse asks of the window.
  struct Hooks {
    std::function<void(double factor, double at_ms)> zoom;
    std::function<void(std::int64_t ms)> pan;
    std::function<void(journal::TimeSpan span)> zoom_to;
    // A span dragged with Shift; none: a click cleared it.
    std::function<void(std::optional<journal::TimeSpan> span)> select;
    // None: the mouse left the plotting area.
    std::function<void(std::optional<HistoryCursor> cursor)> cursor;
    // The right button was pressed on mark `id`'s tick, at `global`.
    std::function<void(std::int64_t id, QPoint global)> mark_menu;
  };

  HistoryPlot(Hooks hooks, QWidget* parent);

  void SetRun(std::int64_t start_us, std::int32_t offset_s, QString base_unit);
  // The span the view shows now; the envelope keeps the span it was read for.
  void SetVisible(journal::TimeSpan visible);
  void SetEnvelope(journal::TimeSpan span, journal::Envelope envelope);
  void SetMarks(std::vector<HistoryMarkTick> marks);
  // The span shaded as chosen; none for none.
  void SetSelection(std::optional<journal::TimeSpan> selection);

  // The pixel columns of the plotting area: what an envelope is read for.
  int Columns() const;
  // The samples the drawn envelope holds over the columns.
  double SamplesPerPixel() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRectF Area() const;
  double X(double ms) const;
  double MsAt(double x) const;
  // The span between two x positions, ms rounded outwards.
  journal::TimeSpan SpanBetween(double x1, double x2) const;
  std::optional<HistoryCursor> CursorAt(QPointF at) const;
  // The mark whose tick is nearest `x`, if one is within reach.
  const HistoryMarkTick* MarkAt(double x) const;
  // Drawn over the picture: the chosen span, the band being dragged.
  void DrawOverlays(QPainter& painter, const QRectF& area) const;

  Hooks hooks_;
  std::int64_t start_us_ = 0;
  std::int32_t offset_s_ = 0;
  QString unit_;
  journal::TimeSpan visible_{0, 1};
  journal::TimeSpan read_{0, 1};
  journal::Envelope envelope_;
  std::vector<HistoryMarkTick> marks_;
  // What a drag with the left button does: pan; with Ctrl, zoom to the
  // band; with Shift, choose the span of the statistics.
  enum class Drag { kNone, kPan, kBand, kSelect };
  Drag drag_ = Drag::kNone;
  double press_x_ = 0;
  double drag_x_ = 0;
  double drag_rest_ = 0;  // the part of a pixel's ms not panned yet
  std::optional<journal::TimeSpan> selection_;
  // The value range drawn last, for the reading under the mouse.
  std::optional<std::pair<double, double>> drawn_values_;
};

}  // namespace ql
