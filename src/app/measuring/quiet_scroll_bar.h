#pragma once
// A scroll bar that repaints only when it would look different. A plain
// bar repaints itself whole on every change of its range or value; a list
// that grows by a row a sample and follows its newest row changes both
// each time, while its slider mostly stays on the same pixels.

#include <QRect>
#include <QScrollBar>

namespace ql {

class QuietScrollBar : public QScrollBar {
  Q_OBJECT
 public:
  explicit QuietScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the drawn bar shows of its range and value.
  struct Look {
    QRect slider;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const Look&) const = default;
  };
  Look LookNow() const;
  // After the changes of one turn of the event loop (a range, then a
  // value): a repaint unless the bar is back to what it shows.
  void RepaintIfMoved();

  Look painted_;
  bool checkQueued_ = false;
};

}  // namespace ql
