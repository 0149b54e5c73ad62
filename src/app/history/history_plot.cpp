/*
 * Draws a history picture and turns mouse and wheel input into requests passed out through hooks.
 * The plot keeps no time range of its own beyond the picture's visible span. The owner answers a
 * hook by calling SetPicture, SetVisible or SetSelection, each of which repaints. Every conversion
 * between time and pixels goes through Area(), which lays the picture out afresh in the widget's
 * rect. A left drag pans, Ctrl+drag zooms to a band and Shift+drag selects; drag_ records which
 * mode applies from press to release.
 */
#include "app/history/history_plot.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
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
// A press and release nearer than this is a click, not a drag.
constexpr double kClickReach = 3;
const QColor kBandColor(40, 80, 200, 40);
const QColor kSelectionColor(255, 190, 0, 60);

}  // namespace

HistoryPlot::HistoryPlot(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("historyPlot"));
  setMinimumSize(320, 200);
  setFocusPolicy(Qt::StrongFocus);
  // Mouse tracking delivers moves without a button held, which the cursor readout needs.
  setMouseTracking(true);
  // The widget promises to paint every pixel itself, so Qt skips clearing the background.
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

void HistoryPlot::SetSelection(std::optional<journal::TimeSpan> selection) {
  selection_ = selection;
  update();
}

// Recomputed on every call from the current rect and font; nothing is cached.
QRectF HistoryPlot::Area() const { return LayOutHistory(picture_, rect(), QFontMetricsF(font())).plot; }

// At least 1, so even a zero-width plot reports one column.
int HistoryPlot::Columns() const { return std::max(1, static_cast<int>(Area().width())); }

// Adds the point count of each panel in point form, or each column's count plus over in column
// form, then divides by the plot width. For example, two panels of 600 points on a 300-pixel plot
// give 4.0.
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

double HistoryPlot::X(double ms) const { return HistoryX(Area(), picture_.visible, ms); }

double HistoryPlot::MsAt(double x) const { return HistoryMsAt(Area(), picture_.visible, x); }

journal::TimeSpan HistoryPlot::SpanBetween(double x1, double x2) const {
  // The earlier edge is floored and the later one ceiled, so the span covers both ends whatever
  // the drag direction. For example, 1200.4 to 1300.6 ms gives 1200 to 1301.
  const auto from = static_cast<std::int64_t>(std::floor(MsAt(std::min(x1, x2))));
  const auto to = static_cast<std::int64_t>(std::ceil(MsAt(std::max(x1, x2))));
  // At least 1 ms long, so a span never ends where it starts.
  return {from, std::max(to, from + 1)};
}

std::optional<HistoryCursor> HistoryPlot::CursorAt(QPointF at) const {
  const QRectF area = Area();
  // Outside the plot there is no cursor. Inside, the time is always given, and a value only when a
  // panel has one under the point.
  if (!area.contains(at)) return std::nullopt;
  HistoryCursor cursor{MsAt(at.x()), {}, std::nullopt};
  if (const auto value = HistoryValueUnder(picture_, rect(), QFontMetricsF(font()), at)) {
    cursor.value = value->text;
    cursor.panel = value->panel;
  }
  return cursor;
}

void HistoryPlot::DrawOverlays(QPainter& painter, const QRectF& area) const {
  painter.setClipRect(area);
  painter.setPen(Qt::NoPen);
  if (selection_) {
    painter.setBrush(kSelectionColor);
    // The chosen span fills the plot's full height between its two times.
    const double left = X(static_cast<double>(selection_->from_ms));
    painter.drawRect(QRectF(left, area.top(), X(static_cast<double>(selection_->to_ms)) - left, area.height()));
  }
  // While a band or selection drag is under way, its dashed rubber band runs from the press point
  // to the current x.
  if (drag_ == Drag::kBand || drag_ == Drag::kSelect) {
    painter.setBrush(drag_ == Drag::kBand ? kBandColor : kSelectionColor);
    // Width 0 is Qt's cosmetic pen, one pixel wide at any scale.
    painter.setPen(QPen(drag_ == Drag::kBand ? QColor(40, 80, 200) : QColor(200, 140, 0), 0, Qt::DashLine));
    const double left = std::min(press_x_, drag_x_);
    painter.drawRect(QRectF(left, area.top(), std::fabs(drag_x_ - press_x_), area.height()));
  }
  painter.setClipping(false);
}

void HistoryPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawHistoryPicture(painter, rect(), picture_);
  DrawOverlays(painter, Area());
}

bool HistoryPlot::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Marks within kMarkReach pixels show their texts one per line; with none near, any shown tip
    // is hidden.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QStringList texts = HistoryMarksNear(picture_, Area(), help->pos().x(), kMarkReach);
    if (texts.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), texts.join(QLatin1Char('\n')), this);
      event->accept();
    }
    // Returning true keeps QWidget::event from handling the tooltip as well.
    return true;
  }
  return QWidget::event(event);
}

void HistoryPlot::wheelEvent(QWheelEvent* event) {
  // 120 units of angle delta make one notch; an event carrying less than that does nothing and is
  // not accumulated.
  const int notches = event->angleDelta().y() / 120;
  if (notches == 0) return;
  // A positive notch count gives a factor below 1: one notch gives 1/1.25 = 0.8, two give 0.64.
  // The time under the mouse is passed as the centre.
  hooks_.zoom(std::pow(kWheelZoom, -notches), MsAt(event->position().x()));
  event->accept();
}

const HistoryMarkTick* HistoryPlot::MarkAt(double x) const {
  const HistoryMarkTick* nearest = nullptr;
  // Starts at the reach, so only marks within 4 pixels count. The nearest mark wins, and because
  // of <= a later mark wins a tie.
  double distance = kMarkReach;
  for (const HistoryMarkTick& mark : picture_.marks) {
    // Only user marks can be picked for the menu.
    if (mark.kind != HistoryMarkKind::kUser) continue;
    const double from = std::fabs(X(static_cast<double>(mark.ms)) - x);
    if (from <= distance) {
      nearest = &mark;
      distance = from;
    }
  }
  return nearest;
}

void HistoryPlot::mousePressEvent(QMouseEvent* event) {
  // A right press only opens a mark's menu and never starts a drag.
  if (event->button() == Qt::RightButton) {
    if (const HistoryMarkTick* mark = MarkAt(event->position().x()))
      hooks_.mark_menu(mark->id, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const Qt::KeyboardModifiers keys = event->modifiers();
  // Ctrl wins over Shift when both are held.
  drag_ = keys.testFlag(Qt::ControlModifier) ? Drag::kBand
          : keys.testFlag(Qt::ShiftModifier) ? Drag::kSelect
                                             : Drag::kPan;
  press_x_ = drag_x_ = event->position().x();
  // The fraction of a millisecond carried between moves, so that slow pans still add up.
  drag_rest_ = 0;
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* event) {
  // The cursor hook fires on every move, whether dragging or not.
  hooks_.cursor(CursorAt(event->position()));
  if (drag_ == Drag::kNone) return;
  const double x = event->position().x();
  if (drag_ != Drag::kPan) {
    drag_x_ = x;
    update();
    return;
  }
  // Pixels moved times milliseconds per pixel, plus the carried remainder; moving left gives a
  // positive value. Example: a visible span of 10000 ms over 500 px is 20 ms per pixel, so moving
  // 3 px left pans by +60 ms.
  const double ms = (drag_x_ - x) * static_cast<double>(picture_.visible.to_ms - picture_.visible.from_ms) / Area().width() +
                    drag_rest_;
  drag_x_ = x;
  // The cast truncates toward zero, so the remainder keeps the sign of ms and carries correctly in
  // either direction.
  const auto whole = static_cast<std::int64_t>(ms);
  drag_rest_ = ms - static_cast<double>(whole);
  if (whole != 0) hooks_.pan(whole);
}

void HistoryPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ == Drag::kNone) return;
  // drag_ is reset before the hooks run, so their calls back into this widget see no drag in
  // progress.
  const Drag drag = std::exchange(drag_, Drag::kNone);
  const double x = event->position().x();
  update();
  // A movement under 3 pixels counts as a click in any mode. It clears an existing selection and
  // neither zooms nor selects.
  if (std::fabs(x - press_x_) < kClickReach) {
    // A click clears the chosen span.
    if (selection_) hooks_.select(std::nullopt);
    return;
  }
  // A pan ends with nothing more to send, because its moves have already been passed on.
  if (drag == Drag::kBand) hooks_.zoom_to(SpanBetween(press_x_, x));
  if (drag == Drag::kSelect) hooks_.select(SpanBetween(press_x_, x));
}

void HistoryPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // resized fires only when the whole-pixel column count changes, not on every resize; the hook is
  // optional, hence the null check.
  if (const int columns = Columns(); columns != columns_) {
    columns_ = columns;
    if (hooks_.resized) hooks_.resized();
  }
}

void HistoryPlot::leaveEvent(QEvent* event) {
  // Leaving the widget clears the cursor readout.
  hooks_.cursor(std::nullopt);
  QWidget::leaveEvent(event);
}

}  // namespace ql
