// The run journal in the desktop program, on a real journal in the test's
// folder: Tools > Journal lists its runs, loads a part into the list (then
// drawn and saved as if just recorded), exports a run as CSV and deletes one;
// Tools > Export CSV writes the list; a run a crash left behind is told of
// once at the next start; a journal that cannot be written is told once and
// shown by an indicator while the run goes on. The program's journal writer
// and the dialog's reads work on threads of their own: what they store,
// show and tell is waited for.

#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command_ids.h"
#include "app/history/history_window.h"
#include "app/journal/journal_dialog.h"
#include "app/measuring/meter_panel.h"
#include "base/line_source.h"
#include "files/reading_file.h"
#include "gui_fixture.h"
#include "journal/journal_reader.h"
#include "pty_meter.h"
#include "run/ids.h"
#include "support/python_csv.h"
#include "support/reading_lines.h"
#include "support/sqlite_probe.h"
#include "support/test_journal.h"

namespace ql::test_support {
namespace {

std::string FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

class JournalGuiTest : public GuiTest {
 protected:
  // The runs are of a fixed day long ago; the window's start removes none.
  void SetUp() override {
    GuiTest::SetUp();
    Setting(QStringLiteral("Journal/KeepDays"), 0);
  }

  static constexpr std::int64_t kStartUs = 1'765'375'357'000'000;
  static constexpr journal::JournalSettings kKeepAll{true, 0, 1024};

  // The lines of part `k` (1 or 2) of a run WriteRun writes.
  static std::vector<std::string> PartLines(int k) {
    std::vector<std::string> lines;
    for (int i = 0; i < (k == 1 ? 3 : 2); ++i) {
      lines.push_back(ReadingLine(k == 1 ? " 1.234" : " 12.34", " Vdc", "DCV",
                                  "10:00:0" + std::to_string(i + (k == 1 ? 0 : 3))));
    }
    return lines;
  }

  // A run of two parts (1.234 V three times, then 12.34 V twice) into the
  // test's journal by `journal`, stopped when `stop`.
  static void RecordRun(TestJournal& journal, bool stop) {
    journal.BeginRun(RunInfo{"1.0", "gui", "/dev/pts/9", "COM2", 500, 600}, {kStartUs, 3600});
    int n = 0;
    for (int k = 1; k <= 2; ++k) {
      if (k == 2) journal.Event({RunEventKind::kListCleared, {kStartUs, 3600}, "range changed"});
      for (const std::string& line : PartLines(k)) {
        JournalSample sample;
        sample.time = {kStartUs + 500'000 * ++n, 3600};
        sample.value = k == 1 ? 1.234 : 12.34;
        sample.part.function = "DCV";
        sample.part.unit = "Vdc";
        sample.part.range = k == 1 ? "3.999" : "39.99";
        sample.part.base_unit = "V";
        sample.list_line = line;
        journal.Record(sample);
      }
    }
    if (stop) journal.Event({RunEventKind::kStop, {kStartUs + 5'000'000, 3600}, ""});
  }
  // A run whose writer has ended: without a stop it was left unfinished.
  void WriteRun(bool stop = true) {
    TestJournal journal(journalPath, kKeepAll);
    RecordRun(journal, stop);
    EXPECT_EQ(journal.Finish().committed, 5);
  }

  // Waits until the program's journal writer has stored what its windows
  // handed it.
  bool JournalSettled() {
    journal::JournalWriter* writer = frame->RunJournal();
    return writer != nullptr && WaitFor([writer] {
             const WorkCounters counters = writer->Counters();
             return counters.done == counters.queued;
           });
  }

  JournalDialog* OpenJournalDialog() {
    Trigger(frame_cmd::kToolsJournal);
    JournalDialog* dialog = frame->JournalOf(*window);
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
      EXPECT_TRUE(WaitFor([dialog] { return dialog->isVisible(); }));
      EXPECT_TRUE(Done(dialog));
    }
    return dialog;
  }
  // Waits until what the dialog asked of its worker has come back and is
  // shown.
  bool Done(JournalDialog* dialog) {
    return WaitFor([dialog] { return !dialog->Busy(); });
  }

  // Waits for the notice of runs left unfinished, which the program's
  // writer finds on its own thread after the start.
  bool UnfinishedRunsTold() {
    return WaitFor(
        [this] { return frame->CrashNoticeText().contains(QStringLiteral("did not finish")); });
  }

  std::vector<std::string> ListedLines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < window->Form().ListCount(); ++i)
      lines.push_back(window->Form().ListText(i));
    return lines;
  }

  std::vector<journal::RunSummary> JournalRuns() {
    journal::JournalReader reader;
    if (const Status opened = reader.Open(journalPath); !opened.ok()) {
      ADD_FAILURE() << opened.reason();
      return {};
    }
    StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
    if (!runs.ok()) {
      ADD_FAILURE() << runs.status().reason();
      return {};
    }
    return std::move(*runs);
  }
};

TEST_F(JournalGuiTest, PartLoadedIntoTheListIsDrawnAndSavedAsIfJustRecorded) {
  WriteRun();
  PtyMeter meter({"--reading", "DC 5.000 V"});
  ASSERT_TRUE(meter.ok());
  Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter.SlavePath()));
  Setting(QStringLiteral("Sampling Time/Current"), 10);
  Start();
  JournalDialog* dialog = OpenJournalDialog();
  ASSERT_NE(dialog, nullptr);
  QTreeWidget* runs = dialog->Runs();
  ASSERT_EQ(runs->topLevelItemCount(), 1);
  QTreeWidgetItem* run = runs->topLevelItem(0);
  EXPECT_EQ(run->text(0), QStringLiteral("1"));
  EXPECT_EQ(run->text(1), QStringLiteral("2025-12-10 15:02:37"));
  EXPECT_EQ(run->text(2), QStringLiteral("0:00:05"));
  EXPECT_EQ(run->text(3), QStringLiteral("5"));
  EXPECT_EQ(run->text(7), QStringLiteral("finished"));
  ASSERT_EQ(run->childCount(), 2);
  EXPECT_EQ(run->child(0)->text(3), QStringLiteral("3"));
  EXPECT_EQ(run->child(0)->text(4), QStringLiteral("DCV"));
  EXPECT_EQ(run->child(0)->text(5), QStringLiteral("Vdc"));
  EXPECT_EQ(run->child(1)->text(6), QStringLiteral("39.99"));
  EXPECT_FALSE(dialog->LoadButton()->isEnabled()) << "nothing chosen";

  // The first part: its lines in the list, drawn, and saved as a new file.
  runs->setCurrentItem(run->child(0));
  ASSERT_TRUE(dialog->LoadButton()->isEnabled());
  const QImage& panel = window->Form().Panel()->Picture();
  const QImage empty = panel.copy();
  dialog->LoadButton()->click();
  ASSERT_TRUE(Done(dialog));
  EXPECT_EQ(ListedLines(), PartLines(1));
  // A line graph in place of the reading fields, as View > Line draws it.
  EXPECT_FALSE(Visible(ctl::kReading));
  ASSERT_TRUE(WaitFor([&] { return panel != empty; })) << "drawn at the next repaint";
  const QImage drawn = panel.copy();
  Trigger(cmd::kViewLine);
  EXPECT_EQ(panel, drawn);
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("NONAME"));
  ASSERT_TRUE(Enabled(cmd::kFileSave));
  const QString saved = dir.filePath(QStringLiteral("part1.rdg"));
  dialogs.fileAnswers = {saved};
  Trigger(cmd::kFileSave);
  const QString expected = dir.filePath(QStringLiteral("expected.rdg"));
  const std::vector<std::string> part1 = PartLines(1);
  ASSERT_TRUE(SaveReadingFile(expected.toStdString(), VectorLineSource(part1)).ok());
  EXPECT_EQ(FileBytes(saved), FileBytes(expected));
  EXPECT_TRUE(dialogs.messages.empty());

  // The run's own row stands for its last part.
  runs->setCurrentItem(run);
  dialog->LoadButton()->click();
  ASSERT_TRUE(Done(dialog));
  EXPECT_EQ(ListedLines(), PartLines(2));

  // Never while recording; the run recorded meanwhile is in the journal.
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] {
    meter.Send();
    return window->Form().ListCount() >= 2 && window->Form().ListText(0) != PartLines(2)[0];
  }));
  EXPECT_FALSE(dialog->LoadButton()->isEnabled());
  dialog->LoadButton()->click();
  ASSERT_TRUE(Done(dialog));
  EXPECT_NE(ListedLines(), PartLines(2));
  Trigger(cmd::kRunStop);
  const std::vector<std::string> recorded = ListedLines();
  ASSERT_TRUE(JournalSettled());
  dialog->Refresh();
  ASSERT_TRUE(Done(dialog));
  ASSERT_EQ(runs->topLevelItemCount(), 2);
  EXPECT_EQ(runs->topLevelItem(0)->text(0), QStringLiteral("2")) << "newest first";
  EXPECT_EQ(runs->topLevelItem(0)->text(7), QStringLiteral("finished"));
  runs->setCurrentItem(runs->topLevelItem(0));
  ASSERT_TRUE(dialog->LoadButton()->isEnabled());
  dialog->LoadButton()->click();
  ASSERT_TRUE(Done(dialog));
  EXPECT_EQ(ListedLines(), recorded);
  EXPECT_TRUE(frame->JournalIndicator()->isHidden());
}

TEST_F(JournalGuiTest, HistoryOpensTheChosenRunsHistoryWindow) {
  WriteRun();
  WriteRun();
  Start();
  JournalDialog* dialog = OpenJournalDialog();
  ASSERT_NE(dialog, nullptr);
  QTreeWidget* runs = dialog->Runs();
  ASSERT_EQ(runs->topLevelItemCount(), 2);
  runs->setCurrentItem(nullptr);
  EXPECT_FALSE(dialog->HistoryButton()->isEnabled()) << "no run chosen";

  // The older run, by a part's row: its run's window, not the newest run's.
  runs->setCurrentItem(runs->topLevelItem(1)->child(1));
  ASSERT_TRUE(dialog->HistoryButton()->isEnabled());
  dialog->HistoryButton()->click();
  const auto histories = [this] {
    return frame->findChildren<HistoryWindow*>(QString(), Qt::FindDirectChildrenOnly);
  };
  ASSERT_EQ(histories().size(), 1);
  HistoryWindow* history = histories().front();
  EXPECT_TRUE(history->isVisible());
  ASSERT_TRUE(WaitFor([&] { return history->Drawn(); }));
  EXPECT_EQ(history->RunId(), 1);
  EXPECT_EQ(history->windowTitle(), QStringLiteral("History - run 1"));

  // Asked again for the same run, the open window comes forward.
  runs->setCurrentItem(runs->topLevelItem(1));
  dialog->HistoryButton()->click();
  EXPECT_EQ(histories().size(), 1);
  runs->setCurrentItem(runs->topLevelItem(0));
  dialog->HistoryButton()->click();
  ASSERT_EQ(histories().size(), 2);
  EXPECT_EQ(histories().back()->RunId(), 2);
}

TEST_F(JournalGuiTest, RunExportedAsCsvAndDeleted) {
  WriteRun();
  WriteRun();
  // A run another program still records may not be deleted.
  TestJournal live(journalPath, kKeepAll);
  RecordRun(live, false);
  ASSERT_TRUE(live.Flush());
  Start();
  JournalDialog* dialog = OpenJournalDialog();
  ASSERT_NE(dialog, nullptr);
  QTreeWidget* runs = dialog->Runs();
  ASSERT_EQ(runs->topLevelItemCount(), 3);
  EXPECT_EQ(runs->topLevelItem(0)->text(7), QStringLiteral("recording"));
  runs->setCurrentItem(runs->topLevelItem(0));
  EXPECT_FALSE(dialog->DeleteButton()->isEnabled());

  // The second part of run 1, numbers as the locale writes them, with a byte order mark.
  runs->setCurrentItem(runs->topLevelItem(2)->child(1));
  const QString csv = dir.filePath(QStringLiteral("part.csv"));
  dialogs.csvAnswer = CsvExportChoice{true, true};
  dialogs.fileAnswers = {csv};
  dialog->ExportButton()->click();
  ASSERT_TRUE(Done(dialog));
  ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.fileDialogs[0].defaultExtension, "csv");
  EXPECT_EQ(dialogs.csvSubjects,
            QStringList{QStringLiteral("Run 1, the DCV readings from 2025-12-10 15:02:39")});
  EXPECT_EQ(dialogs.fileDialogs[0].title, "Export CSV");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("/readings-\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv$"))
                  .match(QString::fromStdString(dialogs.fileDialogs[0].initialPath))
                  .hasMatch())
      << dialogs.fileDialogs[0].initialPath;
  // A part's row: its own start and length (samples 0.5 s apart).
  EXPECT_EQ(runs->topLevelItem(2)->child(1)->text(1), QStringLiteral("2025-12-10 15:02:39"));
  EXPECT_EQ(runs->topLevelItem(2)->child(1)->text(2),
            QString::fromStdString(journal::DurationText(500'000)));
  EXPECT_EQ(ReadCsvWithPython(csv.toStdString(), ";", true),
            "time|seconds|value|over|unit|function|part|base_value|base_unit\n"
            "2025-12-10T15:02:39.000+01:00|2|12.34|no|Vdc|DCV|2|12.34|V\n"
            "2025-12-10T15:02:39.500+01:00|2.5|12.34|no|Vdc|DCV|2|12.34|V\n");
  // Cancelling the choices writes nothing.
  dialogs.csvAnswer.reset();
  dialog->ExportButton()->click();
  EXPECT_EQ(dialogs.fileDialogs.size(), 1u);

  // No keeps the run; Yes removes it with its parts and samples.
  runs->setCurrentItem(runs->topLevelItem(2));
  ASSERT_TRUE(dialog->DeleteButton()->isEnabled());
  dialogs.confirmAnswer = false;
  dialog->DeleteButton()->click();
  ASSERT_TRUE(Done(dialog));
  EXPECT_EQ(JournalRuns().size(), 3u);
  dialogs.confirmAnswer = true;
  dialog->DeleteButton()->click();
  ASSERT_TRUE(Done(dialog));
  ASSERT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(dialogs.questions[1].text, QStringLiteral("Delete run 1?"));
  const auto left = JournalRuns();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1].id, 2);
  EXPECT_EQ(runs->topLevelItemCount(), 2);
  EXPECT_TRUE(dialogs.messages.empty());

  // One run is "1 run"; Escape closes the window.
  runs->setCurrentItem(runs->topLevelItem(1));
  dialog->DeleteButton()->click();
  ASSERT_TRUE(Done(dialog));
  EXPECT_TRUE(dialog->Summary()->text().startsWith(QStringLiteral("1 run in "))) << dialog->Summary()->text().toStdString();
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(JournalGuiTest, ToolsExportCsvWritesTheList) {
  Start();
  EXPECT_FALSE(Enabled(frame_cmd::kToolsExportCsv)) << "an empty list";
  const QString readings = dir.filePath(QStringLiteral("run.rdg"));
  const std::vector<std::string> lines = {ReadingLine(" 1.500", " Vdc", "DCV", "23:59:59"),
                                          ReadingLine(" OVER ", " Vdc", "DCV", "00:00:01")};
  ASSERT_TRUE(SaveReadingFile(readings.toStdString(), VectorLineSource(lines)).ok());
  dialogs.fileAnswers = {readings};
  Trigger(cmd::kFileOpen);
  ASSERT_TRUE(Enabled(frame_cmd::kToolsExportCsv));

  const QString csv = dir.filePath(QStringLiteral("list.csv"));
  dialogs.csvAnswer = CsvExportChoice{false, false};
  dialogs.fileAnswers = {csv};
  Trigger(frame_cmd::kToolsExportCsv);
  EXPECT_EQ(FileBytes(csv).rfind("time,seconds,", 0), 0u) << "no byte order mark";
  EXPECT_EQ(ReadCsvWithPython(csv.toStdString(), ",", false),
            "time|seconds|value|over|unit|function\n"
            "23:59:59|0|1.500|no|Vdc|DCV\n"
            "00:00:01|2||yes|Vdc|DCV\n");

  // A file that cannot be written is told; nothing is left behind.
  const QString folder = dir.filePath(QStringLiteral("no-such-folder/list.csv"));
  dialogs.fileAnswers = {folder};
  Trigger(frame_cmd::kToolsExportCsv);
  EXPECT_EQ(dialogs.CountOf(QStringLiteral("CSV Export Error!")), 1);
  EXPECT_FALSE(QFile::exists(folder));
}

TEST_F(JournalGuiTest, RunACrashLeftIsToldOnceAtTheNextStart) {
  // Run 1's writer ended without stopping it, as a crash leaves a run; run 2
  // is still recorded by a writer that holds it, so it is no crash.
  WriteRun(false);
  {
    TestJournal live(journalPath, kKeepAll);
    RecordRun(live, false);
    ASSERT_TRUE(live.Flush());

    Start();
    EXPECT_TRUE(UnfinishedRunsTold());
    const QString notice = frame->CrashNoticeText();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Run 1 of 2025-12-10 15:02:37 did not finish")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Tools > Journal recovers its 5 readings")))
        << notice.toStdString();
    const auto runs = JournalRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].state, "recording");
    EXPECT_EQ(runs[1].state, "unfinished");
    app.reset();
  }

  // Run 2's writer has ended without stopping it too. The next start tells
  // of run 2 alone: run 1 was told of.
  Start();
  EXPECT_TRUE(UnfinishedRunsTold());
  EXPECT_TRUE(frame->CrashNoticeText().startsWith(
      QStringLiteral("Run 2 of 2025-12-10 15:02:37 did not finish")))
      << frame->CrashNoticeText().toStdString();
  auto* dismiss = frame->CrashNotice()->findChild<QPushButton*>();
  ASSERT_NE(dismiss, nullptr);
  EXPECT_EQ(dismiss->text(), QStringLiteral("&Dismiss"));
  dismiss->click();
  EXPECT_TRUE(frame->CrashNotice()->isHidden());
}

TEST_F(JournalGuiTest, OlderRunsGetTheirSummariesBuiltInTheBackgroundWithProgress) {
  WriteRun();
  const std::string rows = "SELECT * FROM summaries ORDER BY part_id, level, slot, first_n";
  const std::vector<std::string> made = Rows(journalPath, rows);
  ASSERT_FALSE(made.empty());
  // As a program that recorded before summaries left it.
  ASSERT_EQ(Exec(journalPath, "DELETE FROM summaries"), "");
  {
    // Another program holds the journal: the building waits and says how far it is.
    LockHolder other(journalPath);
    ASSERT_TRUE(other.Held()) << other.Error();
    Start();
    EXPECT_TRUE(WaitFor([this] {
      return Pane(pane::kMessage) == QStringLiteral("Building summaries: run 1, 0 %");
    })) << Pane(pane::kMessage).toStdString();
  }
  EXPECT_TRUE(WaitFor([this] {
    return Pane(pane::kMessage) == QStringLiteral("Summaries built for 1 older run.");
  })) << Pane(pane::kMessage).toStdString();
  EXPECT_EQ(Rows(journalPath, rows), made);
}

TEST_F(JournalGuiTest, UnwritableJournalIsToldOnceAndTheRunGoesOn) {
  QFile blocker(dir.filePath(QStringLiteral("file")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.write("a file where the journal's folder would be");
  blocker.close();
  const std::string path = dir.filePath(QStringLiteral("file/journal.sqlite3")).toStdString();
  qputenv("QUINTALINE_JOURNAL", QByteArray::fromStdString(path));
  PtyMeter meter({"--reading", "DC 12.34 V"});
  ASSERT_TRUE(meter.ok());
  Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter.SlavePath()));
  Setting(QStringLiteral("Sampling Time/Current"), 10);
  Start();
  // Found on the writer's own thread, when it first tries to open the journal.
  const QString told = QString::fromStdString("journal " + path + ": ");
  EXPECT_TRUE(WaitFor([&] { return Pane(pane::kMessage).startsWith(told); }))
      << Pane(pane::kMessage).toStdString();
  QLabel* indicator = frame->JournalIndicator();
  EXPECT_TRUE(WaitFor([indicator] { return !indicator->isHidden(); }));
  EXPECT_EQ(indicator->text(), QStringLiteral("Journal error"));
  EXPECT_EQ(indicator->palette().color(QPalette::WindowText), QColor(Qt::red));

  frame->SetPaneText(pane::kMessage, QStringLiteral("a hover tip"));
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] {
    meter.Send();
    return window->Form().ListCount() >= 3;
  }));
  Trigger(cmd::kRunStop);
  // The run's samples went to the writer, which still cannot store them:
  // nothing more is told, neither shown nor waiting to be.
  ASSERT_TRUE(JournalSettled());
  EXPECT_EQ(Pane(pane::kMessage), QStringLiteral("a hover tip")) << "told once";
  const std::vector<std::string> more = frame->RunJournal()->TakeNews().reports;
  EXPECT_TRUE(more.empty()) << more.front();
  EXPECT_FALSE(indicator->isHidden());
  EXPECT_TRUE(dialogs.messages.empty()) << "no message box stops the run";
}

TEST_F(JournalGuiTest, JournalTurnedOffWritesNothing) {
  PtyMeter meter({"--reading", "DC 12.34 V"});
  ASSERT_TRUE(meter.ok());
  Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter.SlavePath()));
  Setting(QStringLiteral("Sampling Time/Current"), 10);
  Setting(QStringLiteral("Journal/Enabled"), 0);
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] {
    meter.Send();
    return window->Form().ListCount() >= 2;
  }));
  Trigger(cmd::kRunStop);
  EXPECT_FALSE(std::filesystem::exists(journalPath));
  EXPECT_TRUE(frame->JournalIndicator()->isHidden());
}

}  // namespace
}  // namespace ql::test_support
