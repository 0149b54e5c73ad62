/*
 * Draws the Canvas operations on a QPainter with antialiasing off, so fills, lines and outlines
 * land on whole pixels. FontFor measures a trial font and rescales its pixel size and stretch; the
 * canvas builds its two fonts once at construction. Every drawing call sets drawn_, even when
 * nothing reaches the device. Text goes through DrawAnchoredText, which saves and restores the
 * painter; whether it gets an opaque cell, and of what colour, comes from SetTransparentText and
 * SetBackgroundColour.
 */
#include "qtsupport/painter_canvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qtsupport/text_edge.h"

namespace ql {

QFont FontFor(const FontDesc& desc) {
  QFont font(QString::fromLatin1(desc.face));
  font.setStyleHint(QFont::TypeWriter);
  // A zero or negative height is treated as one pixel.
  const int cell = std::max(1, desc.height);
  font.setPixelSize(cell);
  // A cell height counts the leading above the glyphs too; shrink the em so
  // ascent + descent come out at the asked height.
  const double measured = QFontMetricsF(font).height();
  if (measured > 0) {
    // With a 16-pixel cell measured at 18.4 pixels, the size becomes lround(256 / 18.4) = 14.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(cell * cell / measured))));
  }
  font.setWeight(static_cast<QFont::Weight>(std::clamp(desc.weight, 1, 1000)));
  if (desc.width > 0) {
    // Measured after the size correction, so the stretch uses the final em: width 8 against an
    // average of 10 gives 80 percent.
    const double average = QFontMetricsF(font).averageCharWidth();
    if (average > 0) {
      font.setStretch(
          std::clamp(static_cast<int>(std::lround(100.0 * desc.width / average)), 1, 4000));
    }
  }
  return font;
}

QFont DefaultPanelFont() {
  // Narrow enough that the widest scale text of the trend graph, "-4.000"
  // from x = 2, ends left of the y axis at x = 45.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  font.setWeight(QFont::Bold);
  return font;
}

void DrawAnchoredText(QPainter& painter, QPointF anchor, const QString& text, const QFont& font,
                      double angle, const QColor& opaqueBackground) {
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setFont(font);
  painter.translate(anchor);
  // In y-down device coordinates a positive Qt rotation turns clockwise, so the angle is negated.
  painter.rotate(-angle);
  if (opaqueBackground.isValid()) {
    // The cell is filled in the rotated frame, so it turns with the text.
    painter.fillRect(QRectF(0, 0, metrics.horizontalAdvance(text), metrics.height()),
                     opaqueBackground);
  }
  painter.setPen(QPen(Qt::black));
  // drawText places the baseline, so dropping it by the ascent puts the cell's top edge at the
  // anchor.
  painter.drawText(QPointF(0, metrics.ascent()), text);
  painter.restore();
}

PainterCanvas::PainterCanvas(QPainter& painter)
    : painter_(painter), defaultFont_(DefaultPanelFont()), verticalFont_(FontFor(kVerticalFont)) {
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

void PainterCanvas::FillRect(int x1, int y1, int x2, int y2, Rgb fill) {
  drawn_ = true;
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  // A zero-width or zero-height rectangle draws nothing but still counts as drawn.
  if (right == left || bottom == top) return;
  const QRect area(left, top, right - left, bottom - top);
  painter_.fillRect(area, ToQColor(fill));
  painter_.setPen(QPen(Qt::black, 0));
  painter_.setBrush(Qt::NoBrush);
  // A one-pixel pen outlines QRect(x, y, w, h) on columns x .. x + w.
  painter_.drawRect(area.adjusted(0, 0, -1, -1));
}

void PainterCanvas::MoveTo(int x, int y) { current_ = QPoint(x, y); }

void PainterCanvas::LineTo(int x, int y) {
  drawn_ = true;
  const QPoint from = current_;
  current_ = QPoint(x, y);
  const int dx = x - from.x();
  const int dy = y - from.y();
  const int steps = std::max(std::abs(dx), std::abs(dy));
  // A zero-length line still moves the current point but draws nothing.
  if (steps == 0) return;
  // The last pixel before the end point, one step back along the major axis.
  const double back = static_cast<double>(steps - 1) / steps;
  const QPoint last(from.x() + static_cast<int>(std::lround(dx * back)),
                    from.y() + static_cast<int>(std::lround(dy * back)));
  painter_.setPen(QPen(Qt::black, 0));
  // A one-step line draws only its start pixel.
  if (last == from) {
    painter_.drawPoint(from);
  } else {
    painter_.drawLine(from, last);
  }
}

void PainterCanvas::SetPixel(int x, int y, Rgb colour) {
  drawn_ = true;
  painter_.fillRect(QRect(x, y, 1, 1), ToQColor(colour));
}

void PainterCanvas::Text(int x, int y, std::string_view text) {
  drawn_ = true;
  DrawAnchoredText(painter_, QPointF(x, y), FromLatin1(text), defaultFont_, 0, TextBackground());
}

void PainterCanvas::VerticalText(int x, int y, std::string_view text) {
  drawn_ = true;
  DrawAnchoredText(painter_, QPointF(x, y), FromLatin1(text), verticalFont_,
                   kVerticalFont.escapement / 10.0, TextBackground());
}

void PainterCanvas::SetTransparentText(bool transparent) { transparent_ = transparent; }

void PainterCanvas::SetBackgroundColour(Rgb colour) { background_ = ToQColor(colour); }

// An invalid QColor tells DrawAnchoredText to leave the cell unfilled.
QColor PainterCanvas::TextBackground() const { return transparent_ ? QColor() : background_; }

}  // namespace ql
