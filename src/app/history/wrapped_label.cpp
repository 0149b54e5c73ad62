/*
 * A selectable word-wrapped QLabel that caches QLabel's height for the last four widths asked,
 * keyed on the current text. The cache empties when the text changes or on any change event.
 */
#include "app/history/wrapped_label.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace ql {

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setWordWrap(true);
  setAutoFillBackground(true);
}

QSize WrappedLabel::minimumSizeHint() const {
  const QMargins margins = contentsMargins();
  const int width = fontMetrics().averageCharWidth() * kMinimumColumns + margins.left() +
                    margins.right() + 2 * margin();
  return {width, fontMetrics().height() + margins.top() + margins.bottom() + 2 * margin()};
}

QSize WrappedLabel::sizeHint() const {
  const int width = std::max(this->width(), minimumSizeHint().width());
  return {width, heightForWidth(width)};
}

int WrappedLabel::heightForWidth(int width) const {
  if (text() != measured_) {
    measured_ = text();
    kept_ = 0;
    next_ = 0;
  }
  // The widths are held in a ring: next_ is the slot to overwrite and kept_ counts the filled
  // slots, up to kWidthsKept.
  for (int i = 0; i < kept_; ++i) {
    if (heights_[static_cast<std::size_t>(i)].first == width) {
      return heights_[static_cast<std::size_t>(i)].second;
    }
  }
  const int height = QLabel::heightForWidth(width);
  heights_[static_cast<std::size_t>(next_)] = {width, height};
  // With four slots, a fifth new width overwrites the one asked longest ago.
  next_ = (next_ + 1) % kWidthsKept;
  if (kept_ < kWidthsKept) ++kept_;
  return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
  // A new font or style measures the same text anew.
  kept_ = 0;
  next_ = 0;
  QLabel::changeEvent(event);
}

}  // namespace ql
