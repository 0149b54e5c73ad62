#pragma once
// The history's picture on the screen: qtsupport/history_picture.h draws
// it; the widget keeps what it shows, maps the mouse to times and shows a
// mark's text (and the events', over-range samples', a clock set back) as
// a tooltip.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "journal/history_reader.h"
#include "qtsupport/history_picture.h"

namespace ql {

class HistoryPlot : public QWidget {
  Q_OBJECT

 public:
  // What the mouse asks of the window.
  struct Hooks {
    std::function<void(double factor, double at_ms)> zoom;
    std::function<void(std::int64_t ms)> pan;
  };

  HistoryPlot(Hooks hooks, QWidget* parent);

  // What to draw; its panels keep the span they were read for.
  void SetPicture(HistoryPicture picture);
  const HistoryPicture& Picture() const { return picture_; }
  // The span the view shows now.
  void SetVisible(journal::TimeSpan visible);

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
  bool event(QEvent* event) override;

 private:
  // The panels together: the time axis's extent.
  QRectF Area() const;
  double MsAt(double x) const;

  Hooks hooks_;
  HistoryPicture picture_;
  bool dragging_ = false;
  double drag_x_ = 0;
  double drag_rest_ = 0;  // the part of a pixel's ms not panned yet
};

}  // namespace ql
