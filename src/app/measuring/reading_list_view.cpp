/*
 * Draws a list of equal-height rows read straight from the core's list. The scroll bar's value is
 * the index of the top row. Repaints and row updates work out which rows to touch by dividing
 * pixels by the row height. Selection and the following flag change through Select. User clicks
 * and keys go through ChooseByUser, and scroll-bar actions go through ScrolledByUser. Both decide
 * whether the list keeps following new rows. Clear, SetLines and RowAdded bring the scroll range
 * up to date after the list changes.
 */
#include "app/measuring/reading_list_view.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "app/measuring/quiet_scroll_bar.h"
#include "qtsupport/text_edge.h"

namespace ql {
namespace {

constexpr int kTextIndent = 2;  // pixels left of every row's text

}  // namespace

ReadingListView::ReadingListView(QWidget* parent) : QAbstractScrollArea(parent) {
  // A new row a sample moves the slider by a pixel now and then.
  setVerticalScrollBar(new QuietScrollBar(Qt::Vertical));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // The bar's value counts rows, not pixels, so one step moves one row.
  verticalScrollBar()->setSingleStep(1);
  // Only what the user does to the bar: the program's own scrolling (a new
  // row, a resize) triggers no action.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this] { ScrolledByUser(); });
  // At least 1, so the divisions by the row height never divide by zero.
  rowHeight_ = std::max(1, fontMetrics().height());
  UpdateScrollRange();
}

void ReadingListView::SetLines(const ReadingList* lines) {
  lines_ = lines;
  // A new list starts with nothing selected and following its newest row.
  selected_ = -1;
  following_ = true;
  UpdateScrollRange();
  viewport()->update();
}

void ReadingListView::Clear() {
  selected_ = -1;
  following_ = true;
  UpdateScrollRange();
  viewport()->update();
}

void ReadingListView::RowAdded() {
  UpdateScrollRange();
  UpdateRow(Count() - 1);
}

QString ReadingListView::DisplayText(int index) const {
  std::string_view line = Line(index);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return FromLatin1(line);
}

int ReadingListView::TopRow() const { return verticalScrollBar()->value(); }

// At least 1, so a tiny viewport still gives a positive page step. For example, 100 px with 16 px
// rows gives 6.
int ReadingListView::VisibleRows() const { return std::max(1, viewport()->height() / RowHeight()); }

void ReadingListView::Select(int index) {
  if (index < -1 || index >= Count()) return;
  const int previous = selected_;
  selected_ = index;
  if (index >= 0) {
    // Scroll just far enough, as a list box does.
    QScrollBar* bar = verticalScrollBar();
    // With the top at 10 and 6 rows in sight, index 20 sets the top to 15, which makes it the last
    // row in sight. Index 4 sets the top to 4.
    if (index < bar->value()) {
      bar->setValue(index);
    } else if (index >= bar->value() + VisibleRows()) {
      bar->setValue(index - VisibleRows() + 1);
    }
  }
  // Repaints the row losing the selection and the row gaining it. UpdateRow ignores -1 and rows
  // out of sight.
  UpdateRow(previous);
  UpdateRow(selected_);
}

void ReadingListView::ShowNewest(int index) {
  if (following_) Select(index);
}

void ReadingListView::ScrolledByUser() {
  // The action's target position is not applied yet when it is signalled.
  QScrollBar* bar = verticalScrollBar();
  // Follows again only if the user's move ends at the bottom with the newest row selected.
  following_ = bar->sliderPosition() >= bar->maximum() && selected_ == Count() - 1;
}

void ReadingListView::UpdateScrollRange() {
  QScrollBar* bar = verticalScrollBar();
  const int visible = VisibleRows();
  bar->setPageStep(visible);
  // The highest top row still puts the last row at the bottom. For example, 50 lines with 6 in
  // sight give 0..44, and fewer lines than fit give 0..0.
  bar->setRange(0, std::max(0, Count() - visible));
}

void ReadingListView::UpdateRow(int index) {
  const int row = index - TopRow();
  // Up to VisibleRows, not below it, because the row cut off at the bottom edge is still partly in
  // sight.
  if (index < 0 || row < 0 || row > VisibleRows()) return;
  viewport()->update(0, row * RowHeight(), viewport()->width(), RowHeight());
}

void ReadingListView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  painter.fillRect(area, palette().color(QPalette::Base));
  const int height = RowHeight();
  // Draws only the rows the exposed rectangle meets. With 16 px rows and the top at 100, an area
  // from y 40 to 70 draws rows 102 to 104.
  const int first = TopRow() + area.top() / height;
  const int last = std::min(Count() - 1, TopRow() + area.bottom() / height);
  const int ascent = fontMetrics().ascent();
  for (int index = first; index <= last; ++index) {
    const int y = (index - TopRow()) * height;
    const bool selected = index == selected_;
    if (selected) {
      painter.fillRect(0, y, viewport()->width(), height, palette().color(QPalette::Highlight));
    }
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    // Text sits on the row's baseline, ascent pixels below its top.
    painter.drawText(kTextIndent, y + ascent, DisplayText(index));
  }
}

void ReadingListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

void ReadingListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // A new font changes the row height, and with it the rows in sight and the scroll range.
    rowHeight_ = std::max(1, fontMetrics().height());
    UpdateScrollRange();
    // Selecting again scrolls the selected row back into view under the new row count.
    if (selected_ >= 0) Select(selected_);
    viewport()->update();
  }
}

void ReadingListView::ChooseByUser(int index) {
  index = std::clamp(index, 0, Count() - 1);
  if (Count() == 0) return;
  // Choosing the newest row resumes following, and any other row stops it.
  following_ = index == Count() - 1;
  if (index != selected_) Select(index);
}

void ReadingListView::mousePressEvent(QMouseEvent* event) {
  const int index = TopRow() + static_cast<int>(event->position().y()) / RowHeight();
  // A click below the last row does nothing.
  if (event->button() == Qt::LeftButton && index < Count()) ChooseByUser(index);
}

void ReadingListView::scrollContentsBy(int /*dx*/, int dy) {
  // The bar counts rows; move what is on screen and draw the rows uncovered.
  viewport()->scroll(0, dy * RowHeight());
}

void ReadingListView::keyPressEvent(QKeyEvent* event) {
  const int page = VisibleRows();
  // With nothing selected, moves count from row 0.
  const int from = std::max(selected_, 0);
  switch (event->key()) {
    case Qt::Key_Up:
      ChooseByUser(from - 1);
      break;
    case Qt::Key_Down:
      // Down with nothing selected picks row 0 itself rather than row 1.
      ChooseByUser(selected_ < 0 ? 0 : from + 1);
      break;
    case Qt::Key_PageUp:
      // The page keys move by the rows in sight, and ChooseByUser clamps the result to the list's
      // ends.
      ChooseByUser(from - page);
      break;
    case Qt::Key_PageDown:
      ChooseByUser(from + page);
      break;
    case Qt::Key_Home:
      ChooseByUser(0);
      break;
    case Qt::Key_End:
      ChooseByUser(Count() - 1);
      break;
    default:
      // Keys not handled here, and only those, go to the base class.
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
}

}  // namespace ql
