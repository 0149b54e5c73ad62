// What a user sees of a run's state: the meter panel's word when its value
// is not live, the run's time and samples in the status bar (in a pane as
// wide as its text), the list that follows the newest line only while the
// user is at its end and grows with the window, the question before
// quitting a run (none on SIGTERM), the journal's word on a list Start or
// Open replaces, two measuring windows side by side, and status texts that
// go when they stop being true.

#include <algorithm>
#include <csignal>

#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/devices/link_status_window.h"
#include "app/measuring/meter_panel.h"
#include "app/measuring/reading_list_view.h"
#include "journal/journal_reader.h"
#include "run_fixture.h"

namespace ql::test_support {
namespace {

class RunStateTest : public RunTest {
 protected:
  ReadingListView& List() const { return *window->Form().List(); }
  QString PanelState() const { return window->Form().PanelState(); }
  // The colour the reading's text is drawn in.
  QColor ReadingColour() const {
    const QWidget* reading = window->Form().Control(ctl::kReading);
    return reading->palette().color(reading->foregroundRole());
  }
  // Waits until `more` lines came after the `from` there were.
  bool LinesCome(int from, int more = 2) {
    return WaitFor([&] { return Lines() >= from + more; }, 10000);
  }
  bool JournalSettled() {
    journal::JournalWriter* writer = frame->RunJournal();
    return writer != nullptr && WaitFor([writer] {
             const WorkCounters counters = writer->Counters();
             return counters.done == counters.queued;
           });
  }
  std::vector<journal::RunSummary> JournalRuns() {
    journal::JournalReader reader;
    if (const Status opened = reader.Open(journalPath); !opened.ok()) {
      ADD_FAILURE() << opened.reason();
      return {};
    }
    StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
    return runs.ok() ? std::move(*runs) : std::vector<journal::RunSummary>{};
  }
  // Turns the mouse wheel over the list; up (away from the user) when
  // `degrees` > 0.
  void Wheel(int degrees) {
    QWidget* viewport = List().viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, QPoint(0, degrees * 8), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
  }
};

// Paused, silent and pulled: the last value stays, dimmed, with the reason
// beside it; the status bar counts the run's time and samples.
TEST_F(RunStateTest, PanelSaysWhyItsValueIsNotLiveAndTheStatusBarCountsTheRun) {
  Start();
  EXPECT_TRUE(frame->RunPane()->isHidden()) << "no run";
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  EXPECT_EQ(PanelState(), QString());
  EXPECT_EQ(ReadingColour(), QColor(Qt::black));
  EXPECT_EQ(Control(ctl::kReading), " 12.34");
  const QRegularExpression runText(QStringLiteral("^0:00:\\d\\d, (\\d+) samples?$"));
  const QRegularExpressionMatch counted = runText.match(frame->RunPane()->text());
  ASSERT_TRUE(counted.hasMatch()) << frame->RunPane()->text().toStdString();
  EXPECT_FALSE(frame->RunPane()->isHidden());
  EXPECT_NEAR(counted.captured(1).toInt(), Lines(), 1);

  const struct {
    const char* why;
    std::function<void()> make;
    QString state;
    int waitMs;
  } cases[] = {
      {"paused", [&] { Trigger(cmd::kRunPause); }, QStringLiteral("PAUSED"), 1000},
      {"resumed", [&] { Trigger(cmd::kRunStart); }, QString(), 1000},
      {"silent", [&] { sender.stop(); }, QStringLiteral("SILENT"), 10000},
      {"heard again", [&] { sender.start(100); }, QString(), 5000},
      {"cable pulled", [&] { meter.Unplug(); }, QStringLiteral("NO METER"), 5000},
  };
  for (const auto& c : cases) {
    c.make();
    ASSERT_TRUE(WaitFor([&] { return PanelState() == c.state; }, c.waitMs))
        << c.why << ": " << PanelState().toStdString();
    EXPECT_EQ(Control(ctl::kReading), " 12.34") << c.why << ": the last value stays";
    EXPECT_EQ(ReadingColour(), c.state.isEmpty() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80))
        << c.why;
    auto* label = window->Form().Panel()->findChild<QLabel*>(QStringLiteral("panelState"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->isVisible(), !c.state.isEmpty()) << c.why;
    EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::red));
  }
  const int samples = Lines();
  Trigger(cmd::kRunStop);
  EXPECT_EQ(PanelState(), QString()) << "no run: nothing to tell";
  EXPECT_NE(ReadingColour(), QColor(Qt::black)) << "still no live value";
  EXPECT_TRUE(frame->RunPane()->isHidden());
  EXPECT_GE(samples, 2);
}

// The run pane keeps the width its text wants as the text changes: when the
// count of samples gains a digit the pane widens, and its text is never cut.
TEST_F(RunStateTest, RunPaneWidensWithItsText) {
  Start();
  Trigger(cmd::kRunStart);
  const QLabel* pane = frame->RunPane();
  QString seen;
  qsizetype shortest = 1000;
  while (Lines() < 12) {
    ASSERT_TRUE(WaitFor([&] { return pane->text() != seen; }, 10000)) << "the pane stopped counting";
    seen = pane->text();
    const int wanted = pane->sizeHint().width();
    ASSERT_TRUE(WaitFor([&] { return pane->width() == wanted; }, 1000))
        << seen.toStdString() << ": " << pane->width() << " pixels wide, its text wants " << wanted;
    shortest = std::min(shortest, seen.size());
  }
  EXPECT_LT(shortest, seen.size()) << "the text grew while it was watched";
}

// New lines scroll the list only while the user is at its end.
TEST_F(RunStateTest, ListFollowsTheNewestLineOnlyWhileTheUserIsAtItsEnd) {
  Start();
  Trigger(cmd::kRunStart);
  ReadingListView& list = List();
  ASSERT_TRUE(WaitFor([&] { return Lines() >= list.VisibleRows() + 3; }, 20000));
  const auto newestInSight = [&] {
    return list.Selected() == Lines() - 1 && list.TopRow() + list.VisibleRows() >= Lines();
  };
  ASSERT_TRUE(WaitFor(newestInSight)) << "following from the start";

  // Each way back: the list stays where it was put while lines come.
  const struct {
    const char* how;
    std::function<void()> back;
  } ways[] = {
      {"wheel", [&] { Wheel(15); }},
      {"Page Up", [&] { QTest::keyClick(&list, Qt::Key_PageUp); }},
      {"Up", [&] { QTest::keyClick(&list, Qt::Key_Up); }},
      {"scroll bar",
       [&] { list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub); }},
  };
  for (const auto& way : ways) {
    way.back();
    ASSERT_FALSE(list.Following()) << way.how;
    const int top = list.TopRow();
    const int selected = list.Selected();
    ASSERT_TRUE(LinesCome(Lines())) << way.how;
    EXPECT_EQ(list.TopRow(), top) << way.how;
    EXPECT_EQ(list.Selected(), selected) << way.how;

    // End follows again, and so does a click on the newest line.
    if (way.how == ways[0].how) {
      const int rowHeight = list.fontMetrics().height();
      list.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
      const int newestY = (Lines() - 1 - list.TopRow()) * rowHeight + rowHeight / 2;
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, newestY));
    } else {
      QTest::keyClick(&list, Qt::Key_End);
    }
    EXPECT_TRUE(list.Following()) << way.how;
    ASSERT_TRUE(LinesCome(Lines())) << way.how;
    EXPECT_TRUE(WaitFor(newestInSight)) << way.how;
  }
}

// At 1920 x 1080 the list takes the height; the panel, the buttons and
// the list's top stay where they were.
TEST_F(RunStateTest, ListGrowsWithTheWindowAndNothingElseMoves) {
  Start();
  const QarnForm& form = window->Form();
  std::map<int, QRect> before;
  for (int id : {ctl::kPanel, ctl::kRelButton, ctl::kPeakButton, ctl::kMinMaxButton,
                 ctl::kDbButton, ctl::kTimeHeader, ctl::kValueHeader, ctl::kStatGroup}) {
    before[id] = form.Control(id)->geometry();
  }
  const QRect list = form.List()->geometry();
  EXPECT_GE(form.List()->VisibleRows(), 11);

  frame->resize(1920, 1080);
  ASSERT_TRUE(window->isMaximized());
  ASSERT_TRUE(WaitFor([&] { return form.List()->VisibleRows() >= 40; }))
      << form.List()->VisibleRows() << " rows";
  for (const auto& [id, rect] : before) EXPECT_EQ(form.Control(id)->geometry(), rect) << id;
  EXPECT_EQ(form.List()->geometry().topLeft(), list.topLeft());
  EXPECT_EQ(form.List()->width(), list.width());
  auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("formScroll"));
  EXPECT_LE(form.List()->geometry().bottom(), scroll->viewport()->height())
      << "seen whole, without scrolling";

  frame->resize(640, 480);
  EXPECT_TRUE(WaitFor([&] { return form.List()->geometry() == list; }));
}

// Exit, or closing the last measuring window, asks while a run goes on;
// No keeps everything, Yes stops the run as Stop does.
TEST_F(RunStateTest, QuittingARunAsksFirst) {
  Start();
  Trigger(cmd::kExit);
  EXPECT_TRUE(dialogs.questions.empty()) << "no run: nothing to ask";
  EXPECT_FALSE(frame->isVisible());
  frame->show();

  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  for (const auto& [how, close] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"Exit", [&] { Trigger(cmd::kExit); }}, {"the window", [&] { window->close(); }}}) {
    dialogs.questions.clear();
    dialogs.confirmAnswer = false;
    close();
    ASSERT_EQ(dialogs.questions.size(), 1u) << how;
    EXPECT_EQ(dialogs.questions[0].text, QStringLiteral("Stop the run and quit?")) << how;
    QTest::qWait(100);
    EXPECT_TRUE(frame->isVisible()) << how;
    EXPECT_TRUE(window->isVisible()) << how;
    EXPECT_TRUE(window->Running()) << how << ": No keeps the run";
  }
  dialogs.confirmAnswer = true;
  window->close();
  EXPECT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  app.reset();
  const std::vector<journal::RunSummary> runs = JournalRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].state, "finished");
}

// SIGTERM (as a logout or shutdown sends it) ends the program with its run
// stopped and nothing asked.
TEST_F(RunStateTest, TerminationStopsTheRunCleanlyWithoutAsking) {
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_FALSE(window->Running());
  app.reset();
  const std::vector<journal::RunSummary> runs = JournalRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].state, "finished");
}

// Start or Open over a list Save did not write asks nothing: the status bar
// says which journal run keeps it.
TEST_F(RunStateTest, StartOrOpenOverAnUnsavedListSaysWhichJournalRunKeepsIt) {
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  Trigger(cmd::kRunStop);
  ASSERT_TRUE(JournalSettled());
  Trigger(cmd::kRunStart);
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("The previous list is kept in the journal, run 1."));
  EXPECT_TRUE(dialogs.questions.empty());

  ASSERT_TRUE(LinesCome(0));
  Trigger(cmd::kRunStop);
  ASSERT_TRUE(JournalSettled());
  const QString path = dir.filePath(QStringLiteral("run.rdg"));
  frame->SetPaneText(pane::kMessage, {});
  dialogs.fileAnswers = {std::nullopt};  // Open cancelled: the list stays
  Trigger(cmd::kFileOpen);
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("For Help, press F1"));
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileSave);
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileOpen);
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("For Help, press F1")) << "saved: nothing to say";

  // A run's list replaced by a file.
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  Trigger(cmd::kRunStop);
  ASSERT_TRUE(JournalSettled());
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileOpen);
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("The previous list is kept in the journal, run 3."));
  EXPECT_TRUE(dialogs.questions.empty());
}

// File New opens a second window beside the first, each titled by its
// port; closing it leaves the first one's run going; the program ends with
// its last window.
TEST_F(RunStateTest, SecondWindowOpensBesideTheFirstAndClosingItLeavesTheOtherRunning) {
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  MeasuringWindow* first = window;
  QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(frame->MeasuringWindows().size(), 2);
  MeasuringWindow* second = frame->ActiveMeasuringWindow();
  ASSERT_NE(second, first);
  for (MeasuringWindow* each : {first, second}) {
    EXPECT_TRUE(each->isVisible());
    EXPECT_FALSE(each->isMaximized());
    EXPECT_TRUE(frame->MdiArea()->rect().contains(each->geometry()));
  }
  EXPECT_FALSE(first->geometry().intersects(second->geometry())) << "side by side";
  const QString device = QString::fromStdString(meter.SlavePath());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("COM2 (%1)").arg(device));
  dialogs.portAnswer = 2;
  Trigger(cmd::kSetupComPort);
  EXPECT_TRUE(second->windowTitle().startsWith(QStringLiteral("COM3 ("))) << second->windowTitle().toStdString();

  second->close();
  ASSERT_TRUE(WaitFor([&] { return frame->MeasuringWindows().size() == 1; }));
  EXPECT_TRUE(dialogs.questions.empty()) << "the program goes on: nothing to ask";
  window = first;
  EXPECT_TRUE(first->Running()) << "the other window's run goes on";
  EXPECT_TRUE(LinesCome(Lines()));
  QTest::qWait(100);
  EXPECT_TRUE(frame->isVisible());

  dialogs.confirmAnswer = true;
  first->close();
  EXPECT_TRUE(WaitFor([&] { return !frame->isVisible(); })) << "ends with its last window";
}

// The message pane drops what stopped being true; Link Status says the port
// closed and stops counting.
TEST_F(RunStateTest, StatusTextsGoWhenTheyStopBeingTrue) {
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  const QString capture = dir.filePath(QStringLiteral("raw.qlcap"));
  dialogs.fileAnswers = {capture};
  Trigger(frame_cmd::kCaptureRaw);
  ASSERT_EQ(Pane(pane::kMessage), QStringLiteral("Capturing raw bytes in ") + capture);
  Trigger(frame_cmd::kLinkStatus);
  LinkStatusWindow* status = frame->LinkStatusOf(*window);
  ASSERT_NE(status, nullptr);
  auto* port = status->findChild<QLabel*>(QStringLiteral("linkStatus_port"));

  Trigger(cmd::kRunStop);
  EXPECT_TRUE(WaitFor(
      [&] { return Pane(pane::kMessage) == QStringLiteral("Raw bytes captured in ") + capture; }));
  ASSERT_TRUE(WaitFor([&] { return port->text().endsWith(QStringLiteral(" (closed)")); }));
  const QString lastFrame = status->Value("last-frame");
  WaitTicks(30);
  EXPECT_EQ(status->Value("last-frame"), lastFrame) << "stopped counting";

  // A lost line's message goes with the list Open replaces.
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0));
  meter.Unplug();
  ASSERT_TRUE(WaitFor([&] { return Pane(pane::kMessage) == QStringLiteral("Meter connection lost"); }));
  Trigger(cmd::kRunStop);
  EXPECT_TRUE(WaitFor([&] { return port->text().endsWith(QStringLiteral(" (closed)")); }));
  const QString path = dir.filePath(QStringLiteral("run.rdg"));
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileSave);
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("Meter connection lost"));
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileOpen);
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("For Help, press F1"));
}

// The program killed while its run records, as a crash ends it: run by the
// test below in a process of its own.
constexpr char kCrashJournal[] = "QUINTALINE_TEST_CRASH_JOURNAL";

TEST_F(RunStateTest, DISABLED_KilledWhileItRecords) {
  qputenv("QUINTALINE_JOURNAL", qgetenv(kCrashJournal));
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(LinesCome(0, 3));
  ASSERT_TRUE(JournalSettled());
  std::raise(SIGKILL);
}

// The next start names the run that just died, in words that read whole at
// the start size, until the next run starts.
TEST_F(RunStateTest, CrashNoticeNamesTheRunThatJustDiedAtTheVeryNextStart) {
  QProcess crashing;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kCrashJournal), QString::fromStdString(journalPath));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  crashing.setProcessEnvironment(environment);
  crashing.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_also_run_disabled_tests"),
                  QStringLiteral("--gtest_filter=RunStateTest.DISABLED_KilledWhileItRecords")});
  ASSERT_TRUE(crashing.waitForFinished(60000));
  ASSERT_EQ(crashing.exitStatus(), QProcess::CrashExit) << crashing.readAllStandardOutput().toStdString();

  Start();
  ASSERT_TRUE(WaitFor([&] { return !frame->CrashNoticeText().isEmpty(); }));
  EXPECT_TRUE(frame->CrashNoticeText().startsWith(QStringLiteral("Run 1 of ")))
      << frame->CrashNoticeText().toStdString();
  EXPECT_TRUE(frame->CrashNotice()->isVisible());
  EXPECT_LE(frame->CrashNotice()->width(), frame->width());
  for (QLabel* text : frame->CrashNotice()->findChildren<QLabel*>()) {
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line in sight";
  }
  frame->SetPaneText(pane::kMessage, QStringLiteral("a hover tip"));
  WaitTicks(25);
  EXPECT_TRUE(frame->CrashNotice()->isVisible()) << "it stays";

  Trigger(cmd::kRunStart);
  EXPECT_TRUE(frame->CrashNotice()->isHidden()) << "the next run started";
}

}  // namespace
}  // namespace ql::test_support
