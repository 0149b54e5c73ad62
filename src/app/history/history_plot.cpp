#include "app/history/history_plot.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>


namespace ql {

namespace {

// A wheel notch zooms by this factor.
constexpr double kWheelZoom = 1.25;
// How near the mouse must be to a mark for its tooltip.
constexpr double kMarkReach = 4;

}  // namespace

HistoryPlot::HistoryPlot(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("historyPlot"));
  setMinimumSize(320, 200);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryPlot::SetPicture(HistoryPicture picture) {
  picture_ = std::move(picture);
  update();
}

void HistoryPlot::SetVisible(journal::TimeSpan visible) {
  picture_.visible = visible;
  update();
}

QRectF HistoryPlot::Area() const { return LayOutHistory(picture_, rect(), QFontMetricsF(font())).plot; }

int HistoryPlot::Columns() const { return std::max(1, static_cast<int>(Area().width())); }

double HistoryPlot::SamplesPerPixel() const {
  std::int64_t samples = 0;
  for (const HistoryPanel& panel : picture_.panels) {
    const journal::Envelope& envelope = panel.envelope;
    if (envelope.Points()) {
      samples += static_cast<std::int64_t>(envelope.points.size());
    } else {
      for (const journal::EnvelopeColumn& column : envelope.columns) samples += column.count + column.over;
    }
  }
  return static_cast<double>(samples) / Area().width();
}

double HistoryPlot::MsAt(double x) const { return HistoryMsAt(Area(), picture_.visible, x); }

void HistoryPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawHistoryPicture(painter, rect(), picture_);
}

bool HistoryPlot::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QStringList texts = HistoryMarksNear(picture_, Area(), help->pos().x(), kMarkReach);
    if (texts.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), texts.join(QLatin1Char('\n')), this);
      event->accept();
    }
    return true;
  }
  return QWidget::event(event);
}

void HistoryPlot::wheelEvent(QWheelEvent* event) {
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  hooks_.zoom(std::pow(kWheelZoom, -notches), MsAt(event->position().x()));
  event->accept();
}

void HistoryPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  drag_x_ = event->position().x();
  drag_rest_ = 0;
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const double x = event->position().x();
  const double ms = (drag_x_ - x) * static_cast<double>(picture_.visible.to_ms - picture_.visible.from_ms) / Area().width() +
                    drag_rest_;
  drag_x_ = x;
  const auto whole = static_cast<std::int64_t>(ms);
  drag_rest_ = ms - static_cast<double>(whole);
  if (whole != 0) hooks_.pan(whole);
}

void HistoryPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace ql
