#include "app/history/history_plot.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "graph/history_axis.h"
#include "journal/history_trace.h"

namespace ql {

namespace {

// Room around the plotting area for the value axis (left) and the time axis (below).
constexpr double kLeft = 72, kRight = 12, kTop = 22, kBottom = 36;
constexpr int kPixelsPerTimeTick = 110;
constexpr int kValueTicks = 6;
// A wheel notch zooms by this factor.
constexpr double kWheelZoom = 1.25;
// A mark's tick on the time axis, and how near the mouse must be for its tooltip.
constexpr double kMarkTick = 8;
constexpr double kMarkReach = 4;
// A press and release nearer than this is a click, not a drag.
constexpr double kClickReach = 3;
const QColor kBandColor(40, 80, 200, 40);
const QColor kSelectionColor(255, 190, 0, 60);

QString TickLabel(std::int64_t epoch_ms, std::int32_t offset_s, TimeField field) {
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(epoch_ms, Qt::OffsetFromUTC, offset_s);
  switch (field) {
    case TimeField::kDays:
      return time.toString(QStringLiteral("yyyy-MM-dd"));
    case TimeField::kHours:
    case TimeField::kMinutes:
      return time.toString(QStringLiteral("MM-dd hh:mm"));
    case TimeField::kSeconds:
      return time.toString(QStringLiteral("hh:mm:ss"));
    case TimeField::kMilliseconds:
      return time.toString(QStringLiteral("hh:mm:ss.zzz"));
  }
  return {};
}

}  // namespace

HistoryPlot::HistoryPlot(Hooks hooks, QWidget* parent) : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("historyPlot"));
  setMinimumSize(320, 200);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryPlot::SetRun(std::int64_t start_us, std::int32_t offset_s, QString base_unit) {
  start_us_ = start_us;
  offset_s_ = offset_s;
  unit_ = std::move(base_unit);
}

void HistoryPlot::SetVisible(journal::TimeSpan visible) {
  visible_ = visible;
  update();
}

void HistoryPlot::SetEnvelope(journal::TimeSpan span, journal::Envelope envelope) {
  read_ = span;
  envelope_ = std::move(envelope);
  update();
}

void HistoryPlot::SetMarks(std::vector<HistoryMarkTick> marks) {
  marks_ = std::move(marks);
  update();
}

void HistoryPlot::SetSelection(std::optional<journal::TimeSpan> selection) {
  selection_ = selection;
  update();
}

QRectF HistoryPlot::Area() const {
  return QRectF(kLeft, kTop, std::max(1.0, width() - kLeft - kRight),
                std::max(1.0, height() - kTop - kBottom));
}

int HistoryPlot::Columns() const { return std::max(1, static_cast<int>(Area().width())); }

double HistoryPlot::SamplesPerPixel() const {
  std::int64_t samples = 0;
  if (envelope_.Points()) {
    samples = static_cast<std::int64_t>(envelope_.points.size());
  } else {
    for (const journal::EnvelopeColumn& column : envelope_.columns) samples += column.count + column.over;
  }
  return static_cast<double>(samples) / Area().width();
}

double HistoryPlot::X(double ms) const {
  const QRectF area = Area();
  const double span = static_cast<double>(std::max<std::int64_t>(1, visible_.to_ms - visible_.from_ms));
  return area.left() + (ms - static_cast<double>(visible_.from_ms)) * area.width() / span;
}

double HistoryPlot::MsAt(double x) const {
  const QRectF area = Area();
  const double span = static_cast<double>(std::max<std::int64_t>(1, visible_.to_ms - visible_.from_ms));
  return static_cast<double>(visible_.from_ms) + (x - area.left()) * span / area.width();
}

journal::TimeSpan HistoryPlot::SpanBetween(double x1, double x2) const {
  const auto from = static_cast<std::int64_t>(std::floor(MsAt(std::min(x1, x2))));
  const auto to = static_cast<std::int64_t>(std::ceil(MsAt(std::max(x1, x2))));
  return {from, std::max(to, from + 1)};
}

std::optional<HistoryCursor> HistoryPlot::CursorAt(QPointF at) const {
  const QRectF area = Area();
  if (!area.contains(at)) return std::nullopt;
  HistoryCursor cursor{MsAt(at.x()), {}};
  if (drawn_values_) {
    const auto [low, high] = *drawn_values_;
    const double value = low + (area.bottom() - at.y()) * (high - low) / area.height();
    const SiPrefix prefix = ChooseSiPrefix(low, high);
    // A digit finer than the axis's labels: about a pixel's worth.
    const double step = ChooseValueStep(prefix.Scale(high) - prefix.Scale(low), kValueTicks);
    const int decimals = step > 0 ? std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)) + 1) : 3;
    cursor.value = QStringLiteral("%1 %2%3").arg(prefix.Scale(value), 0, 'f', decimals)
                       .arg(QString::fromLatin1(prefix.symbol.c_str()), unit_);
  }
  return cursor;
}

void HistoryPlot::DrawOverlays(QPainter& painter, const QRectF& area) const {
  painter.setClipRect(area);
  painter.setPen(Qt::NoPen);
  if (selection_) {
    painter.setBrush(kSelectionColor);
    const double left = X(static_cast<double>(selection_->from_ms));
    painter.drawRect(QRectF(left, area.top(), X(static_cast<double>(selection_->to_ms)) - left, area.height()));
  }
  if (drag_ == Drag::kBand || drag_ == Drag::kSelect) {
    painter.setBrush(drag_ == Drag::kBand ? kBandColor : kSelectionColor);
    painter.setPen(QPen(drag_ == Drag::kBand ? QColor(40, 80, 200) : QColor(200, 140, 0), 0, Qt::DashLine));
    const double left = std::min(press_x_, drag_x_);
    painter.drawRect(QRectF(left, area.top(), std::fabs(drag_x_ - press_x_), area.height()));
  }
  painter.setClipping(false);
}

void HistoryPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const QRectF area = Area();

  // The value range of what was read, padded a little.
  double low = 0, high = 0;
  bool any = false;
  const auto take = [&](double lo, double hi) {
    low = any ? std::min(low, lo) : lo;
    high = any ? std::max(high, hi) : hi;
    any = true;
  };
  if (envelope_.Points()) {
    for (const journal::EnvelopePoint& point : envelope_.points)
      if (point.value) take(*point.value, *point.value);
  } else {
    for (const journal::EnvelopeColumn& column : envelope_.columns)
      if (column.count > 0) take(column.min, column.max);
  }
  if (high - low <= std::fabs(high) * 1e-9) {
    const double pad = low == 0 ? 1.0 : std::fabs(low) * 0.01;
    low -= pad;
    high += pad;
  }
  const double margin = (high - low) * 0.05;
  low -= margin;
  high += margin;
  const auto y = [&](double v) { return area.bottom() - (v - low) * area.height() / (high - low); };

  const QPen grid(QColor(225, 225, 225), 0);
  const QPen ink(Qt::black, 0);
  const QFontMetricsF metrics(font());

  // Value axis: the prefix the larger end needs, ticks at a round step.
  const SiPrefix prefix = ChooseSiPrefix(low, high);
  const double step = ChooseValueStep(prefix.Scale(high) - prefix.Scale(low), kValueTicks);
  if (step > 0) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    for (double v = std::ceil(prefix.Scale(low) / step) * step; v <= prefix.Scale(high); v += step) {
      const double ty = y(v * std::pow(10.0, prefix.exponent));
      painter.setPen(grid);
      painter.drawLine(QPointF(area.left(), ty), QPointF(area.right(), ty));
      painter.setPen(ink);
      painter.drawText(QRectF(0, ty - 8, kLeft - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(std::fabs(v) < step / 2 ? 0.0 : v, 'f', decimals));
    }
  }
  painter.setPen(ink);
  painter.drawText(QRectF(4, 2, kLeft * 2, kTop - 4), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(prefix.symbol.c_str()) + unit_);

  // Time axis: wall-clock ticks at local multiples of a step that fits.
  const std::int64_t start_ms = start_us_ / 1000;
  const TimeStep time_step =
      ChooseTimeStep(visible_.to_ms - visible_.from_ms, std::max(1, static_cast<int>(area.width()) / kPixelsPerTimeTick));
  for (const std::int64_t t : TimeTicks(time_step, start_ms + visible_.from_ms, start_ms + visible_.to_ms,
                                        static_cast<std::int64_t>(offset_s_) * 1000)) {
    const double tx = X(static_cast<double>(t - start_ms));
    painter.setPen(grid);
    painter.drawLine(QPointF(tx, area.top()), QPointF(tx, area.bottom()));
    painter.setPen(ink);
    painter.drawLine(QPointF(tx, area.bottom()), QPointF(tx, area.bottom() + 4));
    painter.drawText(QRectF(tx - 60, area.bottom() + 6, 120, metrics.height()), Qt::AlignHCenter,
                     TickLabel(t, offset_s_, time_step.field));
  }
  painter.drawRect(area);

  painter.setClipRect(area);
  painter.setPen(QPen(QColor(40, 80, 200), 0));
  if (envelope_.Points()) {
    const auto point = [&](const journal::EnvelopePoint& p) {
      return QPointF(X(static_cast<double>(p.ms)), y(*p.value));
    };
    for (const journal::TracePiece& piece : journal::TracePieces(envelope_.points)) {
      QPolygonF line;
      line.reserve(static_cast<qsizetype>(piece.last - piece.first + 1));
      for (std::size_t i = piece.first; i <= piece.last; ++i) line.append(point(envelope_.points[i]));
      if (line.size() > 1) painter.drawPolyline(line);
      else painter.drawEllipse(line.front(), 1.5, 1.5);
    }
  } else if (!envelope_.columns.empty()) {
    // Each column where it was read, so a pan shows at once before the new read.
    const double width =
        static_cast<double>(read_.to_ms - read_.from_ms) / static_cast<double>(envelope_.columns.size());
    std::vector<QLineF> segments;
    segments.reserve(envelope_.columns.size());
    for (std::size_t c = 0; c < envelope_.columns.size(); ++c) {
      const journal::EnvelopeColumn& column = envelope_.columns[c];
      if (column.count == 0) continue;
      const double cx = X(static_cast<double>(read_.from_ms) + width * (static_cast<double>(c) + 0.5));
      const double top = y(column.max);
      // A flat column still shows as a pixel.
      const double bottom = std::max(y(column.min), top + 1);
      segments.emplace_back(cx, top, cx, bottom);
    }
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
  }

  // Marks on the time axis.
  painter.setClipping(false);
  painter.setPen(QPen(QColor(200, 60, 0), 2));
  for (const HistoryMarkTick& mark : marks_) {
    const double mx = X(static_cast<double>(mark.ms));
    if (mx < area.left() || mx > area.right()) continue;
    painter.drawLine(QPointF(mx, area.bottom() - kMarkTick), QPointF(mx, area.bottom()));
  }
  drawn_values_ = std::pair(low, high);
  DrawOverlays(painter, area);
}

bool HistoryPlot::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    QStringList texts;
    for (const HistoryMarkTick& mark : marks_) {
      if (std::fabs(X(static_cast<double>(mark.ms)) - help->pos().x()) <= kMarkReach) texts << mark.text;
    }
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

const HistoryMarkTick* HistoryPlot::MarkAt(double x) const {
  const HistoryMarkTick* nearest = nullptr;
  double distance = kMarkReach;
  for (const HistoryMarkTick& mark : marks_) {
    const double from = std::fabs(X(static_cast<double>(mark.ms)) - x);
    if (from <= distance) {
      nearest = &mark;
      distance = from;
    }
  }
  return nearest;
}

void HistoryPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    if (const HistoryMarkTick* mark = MarkAt(event->position().x()))
      hooks_.mark_menu(mark->id, event->globalPosition().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const Qt::KeyboardModifiers keys = event->modifiers();
  drag_ = keys.testFlag(Qt::ControlModifier) ? Drag::kBand
          : keys.testFlag(Qt::ShiftModifier) ? Drag::kSelect
                                             : Drag::kPan;
  press_x_ = drag_x_ = event->position().x();
  drag_rest_ = 0;
}

void HistoryPlot::mouseMoveEvent(QMouseEvent* event) {
  hooks_.cursor(CursorAt(event->position()));
  if (drag_ == Drag::kNone) return;
  const double x = event->position().x();
  if (drag_ != Drag::kPan) {
    drag_x_ = x;
    update();
    return;
  }
  const double ms = (drag_x_ - x) * static_cast<double>(visible_.to_ms - visible_.from_ms) / Area().width() +
                    drag_rest_;
  drag_x_ = x;
  const auto whole = static_cast<std::int64_t>(ms);
  drag_rest_ = ms - static_cast<double>(whole);
  if (whole != 0) hooks_.pan(whole);
}

void HistoryPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || drag_ == Drag::kNone) return;
  const Drag drag = std::exchange(drag_, Drag::kNone);
  const double x = event->position().x();
  update();
  if (std::fabs(x - press_x_) < kClickReach) {
    // A click clears the chosen span.
    if (selection_) hooks_.select(std::nullopt);
    return;
  }
  if (drag == Drag::kBand) hooks_.zoom_to(SpanBetween(press_x_, x));
  if (drag == Drag::kSelect) hooks_.select(SpanBetween(press_x_, x));
}

void HistoryPlot::leaveEvent(QEvent* event) {
  hooks_.cursor(std::nullopt);
  QWidget::leaveEvent(event);
}

}  // namespace ql
