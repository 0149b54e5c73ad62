#pragma once
// A word-wrapped label whose text the user can select, measured once per
// text and width. Such a label lays its text out as a document for every
// size asked of it, at widths of its own choosing, and a window lays itself
// out again whenever any label in it changes: each figure of a followed run
// re-measured every wrapped text of the window several times. This one
// wants a width of a few words and the height of its text at the width it
// has, and is opaque, so that a new text repaints it alone and not the box
// behind it.

#include <QLabel>
#include <QString>

#include <array>
#include <utility>

namespace ql {

class WrappedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit WrappedLabel(QWidget* parent);

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The layouts ask for a few widths by turns: the last ones asked.
  static constexpr int kWidthsKept = 4;
  // The narrowest it wants to be, in average characters.
  static constexpr int kMinimumColumns = 16;
  mutable QString measured_;  // the text the heights below are of
  mutable std::array<std::pair<int, int>, kWidthsKept> heights_{};  // width, height
  mutable int kept_ = 0;
  mutable int next_ = 0;
};

}  // namespace ql
