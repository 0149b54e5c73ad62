// Tools > History...: the window opens on the journal's run, Home shows the
// whole run, + halves the span about its centre, the arrows and a drag pan
// it, a mark shows its text as a tooltip, and Follow keeps a recording run's newest sample in view until the
// user pans away.

#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QToolTip>

#include <cmath>
#include <cstdint>
#include <vector>
#include <ostream>

#include "app/commands/command_ids.h"
#include "app/history/history_window.h"
#include "journal/history_reader.h"
#include "journal/marks.h"
#include "run/journal_sink.h"
#include "run_fixture.h"
#include "support/test_journal.h"

namespace ql::journal {

bool operator==(const TimeSpan& a, const TimeSpan& b) {
  return a.from_ms == b.from_ms && a.to_ms == b.to_ms;
}

std::ostream& operator<<(std::ostream& out, const TimeSpan& span) {
  return out << "[" << span.from_ms << ", " << span.to_ms << ")";
}

}  // namespace ql::journal

namespace ql::test_support {
namespace {

constexpr std::int64_t kStartUs = 1'765'375'357'000'000;
constexpr std::int64_t kHourMs = 3'600'000;

WallTime At(std::int64_t ms) { return {kStartUs + ms * 1000, 3600}; }

class HistoryWindowTest : public GuiTest {
 protected:
  // A finished hour of samples every 500 ms, the last a ms before the hour
  // (so the whole run is [0, 1 h)), recorded through the journal's writer.
  void RecordAnHour() {
    TestJournal journal(journalPath);
    const PartInfo volts{"DCV", "Vdc", "3.999", "V", 1.0};
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, At(0));
    journal.Event({RunEventKind::kStart, At(0), ""});
    for (std::int64_t ms = 0; ms < kHourMs; ms += 500) {
      journal.Record({At(ms), 1.0 + static_cast<double>(ms % 7000) / 7000, "line", volts});
    }
    journal.Record({At(kHourMs - 1), 1.0, "line", volts});
    journal.Event({RunEventKind::kStop, At(kHourMs), ""});
    ASSERT_TRUE(journal.Flush());
    journal.Finish();
    ASSERT_TRUE(journal.Reports().empty());
    journal::Db db;
    ASSERT_TRUE(journal::OpenJournalToMark(db, journalPath).ok());
    ASSERT_TRUE(journal::AddMark(db, 1, At(kHourMs / 2), "opened the oven").ok());
  }

  HistoryWindow* OpenHistory() {
    frame->Action(frame_cmd::kToolsHistory)->trigger();
    auto* history = frame->findChild<HistoryWindow*>();
    if (history) {
      EXPECT_TRUE(WaitFor([&] { return history->Drawn(); }));
    }
    return history;
  }

  // Waits until the window has read and drawn `span`.
  bool Shows(HistoryWindow& history, const journal::TimeSpan& span) {
    return WaitFor([&] { return history.Visible() == span; });
  }

  QString Status(HistoryWindow& history) {
    return history.findChild<QLabel*>(QStringLiteral("historyStatus"))->text();
  }
  // The status line's "N samples a pixel"; 0 when it says none.
  double SamplesAPixel(HistoryWindow& history) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("([0-9.e+]+) samples a pixel")).match(Status(history));
    return match.hasMatch() ? match.captured(1).toDouble() : 0;
  }
};

TEST_F(HistoryWindowTest, ZoomAndPanMoveTheSpanAndHomeShowsTheWholeRun) {
  RecordAnHour();
  Start();
  ASSERT_TRUE(Enabled(frame_cmd::kToolsHistory));
  HistoryWindow* history = OpenHistory();
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(history->isVisible());
  EXPECT_FALSE(history->isModal());
  EXPECT_EQ(history->RunId(), 1);
  const journal::TimeSpan whole{0, kHourMs};
  ASSERT_TRUE(Shows(*history, whole)) << history->Visible();
  // Zoomed out: thousands of samples on some hundreds of pixels.
  EXPECT_TRUE(Status(*history).contains(QStringLiteral("(1:00:00)"))) << Status(*history).toStdString();
  const double zoomed_out = SamplesAPixel(*history);
  EXPECT_GT(zoomed_out, 1);
  auto* follow = history->findChild<QCheckBox*>(QStringLiteral("historyFollow"));
  ASSERT_NE(follow, nullptr);
  EXPECT_FALSE(follow->isEnabled()) << "a finished run";

  // + halves the span about its centre: a quarter of the run off each side.
  QTest::keyClick(history, Qt::Key_Plus);
  const journal::TimeSpan half{900'000, 2'700'000};
  ASSERT_TRUE(Shows(*history, half)) << history->Visible();
  QTest::keyClick(history, Qt::Key_Plus);
  const journal::TimeSpan quarter{1'350'000, 2'250'000};
  ASSERT_TRUE(Shows(*history, quarter)) << history->Visible();
  EXPECT_TRUE(Status(*history).contains(QStringLiteral("(0:15:00)"))) << Status(*history).toStdString();
  // The samples of the span zoomed to are read again, not the whole run's stretched.
  EXPECT_TRUE(WaitFor([&] { return std::abs(SamplesAPixel(*history) - zoomed_out / 4) < zoomed_out / 20; }))
      << Status(*history).toStdString();

  // The right arrow pans by a quarter of the span; - zooms out again.
  QTest::keyClick(history, Qt::Key_Right);
  ASSERT_TRUE(Shows(*history, {1'575'000, 2'475'000})) << history->Visible();
  QTest::keyClick(history, Qt::Key_Minus);
  ASSERT_TRUE(Shows(*history, {1'125'000, 2'925'000})) << history->Visible();

  // Dragging to the left moves later in time, by the span the pixels cover.
  QWidget* plot = history->findChild<QWidget*>(QStringLiteral("historyPlot"));
  ASSERT_NE(plot, nullptr);
  const journal::TimeSpan before = history->Visible();
  const QPoint from(plot->width() / 2, plot->height() / 2);
  QTest::mousePress(plot, Qt::LeftButton, {}, from);
  QTest::mouseMove(plot, from - QPoint(100, 0));
  QTest::mouseRelease(plot, Qt::LeftButton, {}, from - QPoint(100, 0));
  ASSERT_TRUE(WaitFor([&] { return history->Visible().from_ms > before.from_ms; }));
  const journal::TimeSpan dragged = history->Visible();
  EXPECT_EQ(dragged.to_ms - dragged.from_ms, before.to_ms - before.from_ms) << "a pan keeps the width";

  QTest::keyClick(history, Qt::Key_Home);
  ASSERT_TRUE(Shows(*history, whole)) << history->Visible();

  // The mark is a tick in the middle of the time axis with its text as a tooltip.
  std::vector<int> tipped;
  for (int x = 0; x < plot->width(); ++x) {
    QHelpEvent help(QEvent::ToolTip, QPoint(x, plot->height() - 30), plot->mapToGlobal(QPoint(x, 0)));
    QApplication::sendEvent(plot, &help);
    // Taken only where a mark is; elsewhere it goes on to the window, which has no tip.
    if (help.isAccepted()) {
      EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("opened the oven")));
      tipped.push_back(x);
    }
  }
  ASSERT_FALSE(tipped.empty()) << "no tooltip anywhere";
  EXPECT_LE(tipped.back() - tipped.front(), 10) << "only near the mark";
  EXPECT_NEAR((tipped.front() + tipped.back()) / 2, plot->width() / 2, plot->width() / 10);
}

class HistoryFollowTest : public RunTest {};

TEST_F(HistoryFollowTest, FollowKeepsTheNewestSampleInViewUntilThePanAway) {
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([this] { return window->JournalRunId() != 0; }));
  Trigger(frame_cmd::kToolsHistory);
  auto* history = frame->findChild<HistoryWindow*>();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(WaitFor([&] { return history->Drawn(); }))
      << history->findChild<QLabel*>(QStringLiteral("historyStatus"))->text().toStdString();
  EXPECT_EQ(history->RunId(), window->JournalRunId()) << "the front window's run";
  ASSERT_TRUE(WaitFor([&] { return history->Following(); }));

  // The run so far; as it grows, the span moves on with its newest sample.
  QTest::keyClick(history, Qt::Key_Home);
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms > 1000; }, 10'000));
  const journal::TimeSpan first = history->Visible();
  ASSERT_TRUE(WaitFor([&] { return history->Visible().to_ms >= first.to_ms + 1000; }, 10'000))
      << history->Visible();
  EXPECT_TRUE(history->Following());

  // Panned away, the span stays where the user put it while the run goes on.
  QTest::keyClick(history, Qt::Key_Left);
  EXPECT_FALSE(history->Following());
  const journal::TimeSpan panned = history->Visible();
  const int lines = Lines();
  ASSERT_TRUE(WaitFor([&] { return Lines() >= lines + 3; }, 10'000));
  QTest::qWait(1200);  // a poll of the run's state
  EXPECT_EQ(history->Visible(), panned);
  Trigger(cmd::kRunStop);
}

}  // namespace
}  // namespace ql::test_support
