/*
 * A plain-text QLabel that caches one QStaticText per line and reuses it for its size hints and
 * its paint. LinesAt keeps the cache keyed on the text and the text width; TextWidthFor turns a
 * widget width into that key; Height sums the cached lines' heights plus the margins.
 */
#include "app/history/static_text_label.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ql {

StaticTextLabel::StaticTextLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(true);
  auto* copy = new QAction(QStringLiteral("&Copy"), this);
  connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(text()); });
  addAction(copy);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// laid_width_ starts at -2, which TextWidthFor never returns (it gives -1 or at least 1), so the
// first call, and the first after a font or style change, lays every line out.
const std::vector<QStaticText>& StaticTextLabel::LinesAt(int text_width) const {
  if (text() == laid_text_ && text_width == laid_width_) return lines_;
  const bool same_width = text_width == laid_width_;
  // Lines can be reused only at the same width and only line by line: line i is kept when its text
  // at index i is unchanged, so an inserted line makes every line below it be laid out again.
  std::vector<QStaticText> kept = std::move(lines_);
  lines_.clear();
  const QStringList lines = text().split(QLatin1Char('\n'));
  lines_.reserve(static_cast<std::size_t>(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (same_width && at < kept.size() && kept[at].text() == lines[i]) {
      lines_.push_back(std::move(kept[at]));
      continue;
    }
    QStaticText line(lines[i]);
    line.setTextFormat(Qt::PlainText);
    line.setTextWidth(text_width);
    line.prepare(QTransform(), font());
    lines_.push_back(std::move(line));
  }
  laid_text_ = text();
  laid_width_ = text_width;
  return lines_;
}

int StaticTextLabel::TextWidthFor(int widget_width) const {
  // -1 means no wrapping: each line is laid out at its natural width.
  if (!wordWrap()) return -1;
  const QMargins margins = contentsMargins();
  // For a width of 200, left and right contents margins of 5 and margin() of 2, the text width is
  // 200 - 5 - 5 - 4 = 186; it never drops below 1.
  return std::max(1, widget_width - margins.left() - margins.right() - 2 * margin());
}

int StaticTextLabel::Height(const std::vector<QStaticText>& lines) const {
  double height = 0;
  for (const QStaticText& line : lines) {
    // An empty line still takes a line.
    height += line.text().isEmpty() ? fontMetrics().height() : line.size().height();
  }
  const QMargins margins = contentsMargins();
  return static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom() + 2 * margin();
}

int StaticTextLabel::heightForWidth(int width) const { return Height(LinesAt(TextWidthFor(width))); }

QSize StaticTextLabel::sizeHint() const {
  if (wordWrap()) {
    // Wraps at the current width, or the minimum width if narrower, so the hint's height matches
    // what paintEvent draws.
    const int width = std::max(this->width(), minimumSizeHint().width());
    return {width, heightForWidth(width)};
  }
  const std::vector<QStaticText>& lines = LinesAt(-1);
  double widest = 0;
  for (const QStaticText& line : lines) widest = std::max(widest, line.size().width());
  const QMargins margins = contentsMargins();
  return {static_cast<int>(std::ceil(widest)) + margins.left() + margins.right() + 2 * margin(),
          Height(lines)};
}

QSize StaticTextLabel::minimumSizeHint() const {
  // Unwrapped text cannot get narrower than its longest line, so the minimum is the full hint.
  if (!wordWrap()) return sizeHint();
  const QMargins margins = contentsMargins();
  return {fontMetrics().averageCharWidth() * kMinimumColumns + margins.left() + margins.right() +
              2 * margin(),
          fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

void StaticTextLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect inside = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  painter.setClipRect(inside);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  double y = inside.top();
  // Lays out at the current width using the same key as heightForWidth, so a paint after a size
  // query shapes nothing.
  for (const QStaticText& line : LinesAt(TextWidthFor(width()))) {
    painter.drawStaticText(QPointF(inside.left(), y), line);
    y += line.text().isEmpty() ? fontMetrics().height() : line.size().height();
  }
}

void StaticTextLabel::changeEvent(QEvent* event) {
  // A new font or style lays the same text out anew.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) laid_width_ = -2;
  QLabel::changeEvent(event);
}

}  // namespace ql
