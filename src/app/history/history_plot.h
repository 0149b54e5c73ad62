#pragma once
// The history's picture on the screen: qtsupport/history_picture.h draws
// it; the widget keeps what it shows, maps the mouse to times and shows a
// mark's text (and the events', over-range samples', a clock set back) as
// a tooltip. Over it: the band of a Ctrl+drag (zooms to it), the shaded
// span of a Shift+drag (the statistics' span) and the reading under the
// mouse. The right button on a mark's tick offers to change it.

#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "journal/history_reader.h"
#include "qtsupport/history_picture.h"

namespace ql {

// What lies under the mouse: its time, and the value at its height in the
// value axis's prefix of the panel it is over (empty before anything is drawn).
struct HistoryCursor {
  double ms = 0;  // from the run's start
  QString value;
  std::optional<std::size_t> panel;  // the panel's index, top to bottom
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
    // The plotting area has a new number of columns: what was read no longer fits it.
    std::function<void()> resized;
  };

  HistoryPlot(Hooks hooks, QWidget* parent);

  // What to draw; its panels keep the span they were read for.
  void SetPicture(HistoryPicture picture);
  const HistoryPicture& Picture() const { return picture_; }
  // The span the view shows now.
  void SetVisible(journal::TimeSpan visible);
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
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The panels together: the time axis's extent.
  QRectF Area() const;
  double X(double ms) const;
  double MsAt(double x) const;
  // The span between two x positions, ms rounded outwards.
  journal::TimeSpan SpanBetween(double x1, double x2) const;
  std::optional<HistoryCursor> CursorAt(QPointF at) const;
  // The user's mark whose tick is nearest `x`, if one is within reach.
  const HistoryMarkTick* MarkAt(double x) const;
  // Drawn over the picture: the chosen span, the band being dragged.
  void DrawOverlays(QPainter& painter, const QRectF& area) const;

  Hooks hooks_;
  HistoryPicture picture_;
  // What a drag with the left button does: pan; with Ctrl, zoom to the
  // band; with Shift, choose the span of the statistics.
  enum class Drag { kNone, kPan, kBand, kSelect };
  Drag drag_ = Drag::kNone;
  double press_x_ = 0;
  double drag_x_ = 0;
  double drag_rest_ = 0;  // the part of a pixel's ms not panned yet
  std::optional<journal::TimeSpan> selection_;
  int columns_ = 0;  // at the last resize
};

}  // namespace ql
