/*
 * Holds back the repaints that range and value changes would cause. The first such change in a
 * turn of the event loop queues one check. That check repaints only if the slider rectangle or the
 * end flags differ from those recorded at the last paint.
 */
#include "app/measuring/quiet_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace ql {

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

QuietScrollBar::Look QuietScrollBar::LookNow() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
          value() == minimum(), value() == maximum()};
}

void QuietScrollBar::sliderChange(SliderChange change) {
  // Other kinds of change take the normal path at once.
  if (change != SliderRangeChange && change != SliderValueChange) {
    QScrollBar::sliderChange(change);
    return;
  }
  // A check is already queued for this turn, so later changes join it.
  if (checkQueued_) return;
  checkQueued_ = true;
  QMetaObject::invokeMethod(this, &QuietScrollBar::RepaintIfMoved, Qt::QueuedConnection);
}

void QuietScrollBar::RepaintIfMoved() {
  checkQueued_ = false;
  if (!(LookNow() == painted_)) QScrollBar::sliderChange(SliderValueChange);
}

void QuietScrollBar::paintEvent(QPaintEvent* event) {
  painted_ = LookNow();
  QScrollBar::paintEvent(event);
}

}  // namespace ql
