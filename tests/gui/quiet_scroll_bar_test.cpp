// The list's scroll bar repaints when, and only when, it would look
// different: a list that follows its newest row grows its range and value
// by one a sample, and its slider moves a pixel only now and then.

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/measuring/quiet_scroll_bar.h"
#include "gui_fixture.h"

namespace ql {
namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

struct Step {
  int maximum;
  int value;
};

TEST(QuietScrollBar, RepaintsExactlyWhenAPlainBarWouldLookDifferent) {
  test_support::App();
  QuietScrollBar quiet(Qt::Vertical);
  QScrollBar plain(Qt::Vertical);
  for (QScrollBar* bar : {static_cast<QScrollBar*>(&quiet), &plain}) {
    bar->resize(16, 200);
    bar->setPageStep(20);
    bar->setRange(0, 0);
  }
  quiet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&quiet));
  PaintCounter counter;
  quiet.installEventFilter(&counter);

  // A list that follows its newest row; then the user scrolls to the top,
  // and the list goes on growing below.
  std::vector<Step> steps;
  for (int rows = 1; rows <= 300; ++rows) steps.push_back({rows, rows});
  steps.push_back({300, 0});
  for (int rows = 301; rows <= 320; ++rows) steps.push_back({rows, 0});
  steps.push_back({320, 320});

  QImage before = plain.grab().toImage();
  int repaintsNeeded = 0;
  for (const Step& step : steps) {
    counter.paints = 0;
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&quiet), &plain}) {
      bar->setMaximum(step.maximum);
      bar->setValue(step.value);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage after = plain.grab().toImage();
    const bool changed = after != before;
    repaintsNeeded += changed ? 1 : 0;
    EXPECT_EQ(counter.paints > 0, changed)
        << "range 0.." << step.maximum << ", value " << step.value;
    before = after;
  }
  EXPECT_LT(repaintsNeeded, static_cast<int>(steps.size()) / 2) << "most steps move no pixel";
}

}  // namespace
}  // namespace ql
