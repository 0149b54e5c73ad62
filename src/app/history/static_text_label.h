#pragma once
// A plain-text label that lays each of its lines out once. A label shapes
// its whole text again for every size asked of it and every paint, and a
// window asks again whenever any of its labels changes: the figures of a
// followed run, new each second, cost more to shape than all else the
// window does. This one keeps each line laid out until that line or the
// width changes, so a new text shapes only the lines that differ, and a
// paint shapes nothing. Opaque, so that a new text repaints it alone and
// not the box behind it. Its text can be copied from its context menu.

#include <QLabel>
#include <QStaticText>
#include <QString>

#include <vector>

namespace ql {

class StaticTextLabel : public QLabel {
  Q_OBJECT

 public:
  explicit StaticTextLabel(QWidget* parent);

  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The lines laid out for a text width (word wrap) or unbounded (-1).
  const std::vector<QStaticText>& LinesAt(int text_width) const;
  int TextWidthFor(int widget_width) const;
  int Height(const std::vector<QStaticText>& lines) const;

  // The narrowest a wrapped label wants to be, in average characters.
  static constexpr int kMinimumColumns = 16;
  mutable QString laid_text_;
  mutable int laid_width_ = -2;  // none laid out yet
  mutable std::vector<QStaticText> lines_;
};

}  // namespace ql
