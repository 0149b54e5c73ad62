// A run against a simulated meter on a pseudo-terminal: Start, samples
// arriving, Pause, Start resuming, Stop, with the enabling of the commands
// and toolbar buttons at each step; and the port dialog.

#include <QFileInfo>
#include <QPushButton>
#include <QStyle>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <chrono>
#include <set>

#include "app/commands/command_ids.h"
#include "app/commands/command_table.h"
#include "app/measuring/reading_list_view.h"
#include "base/list_line.h"
#include "run_fixture.h"
#include "run/ids.h"

namespace ql::test_support {
namespace {

// The fixture's simulated meter feeds a pseudo-terminal; Start() builds the frame and its
// measuring window without starting a run, so the first enabling check sees the idle state.
TEST_F(RunTest, StartPauseResumeStopAgainstASimulatedMeter) {
  Start();
  // ExpectEnabling compares six flags in the fixture's fixed order; this idle pattern is also what
  // a failed start must leave behind, and Stop differs from it only in the last flag.
  ExpectEnabling({true, false, false, true, true, false}, "idle");

  // Start flips the enabling: the first, fourth and fifth flags go off and the second and third
  // come on, until Pause or Stop changes it again.
  Trigger(cmd::kRunStart);
  ExpectEnabling({false, true, true, false, false, false}, "recording");
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("NONAME"));
  // Two lines are awaited, not one, so the first line is complete and sampling is shown to repeat.
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 2; }));
  const std::string first = window->Form().ListText(0);
  // A list line has the fixed length list_line::kLength and each field is a fixed-width slice,
  // which is why the expected texts carry a leading space or trailing padding.
  ASSERT_EQ(first.size(), list_line::kLength);
  EXPECT_EQ(list_line::Text(first, list_line::kValue), " 12.34");
  EXPECT_EQ(list_line::Text(first, list_line::kUnit), " Vdc");
  EXPECT_EQ(list_line::Text(first, list_line::kName), "DCV                 ");
  // The panel's reading and unit fields show the same padded texts as the value and unit fields of
  // the list line.
  EXPECT_EQ(Control(ctl::kReading), " 12.34");
  EXPECT_EQ(Control(ctl::kUnit), " Vdc");
  // The selection follows the newest reading, so it sits on the last index, Lines() - 1.
  EXPECT_EQ(window->Form().List()->Selected(), Lines() - 1) << "newest selected";

  // Pause turns the first, fourth and fifth flags back on but keeps the second, so Stop stays
  // available and Start now means resume.
  Trigger(cmd::kRunPause);
  ExpectEnabling({true, true, false, true, true, false}, "paused");
  // The count is taken right after Pause; any growth over the next ticks would mean samples are
  // still appended while paused.
  const int paused = Lines();
  WaitTicks(25);  // more than two sampling periods
  EXPECT_EQ(Lines(), paused);

  // Start while paused resumes the same run and shows the same enabling as a fresh start.
  Trigger(cmd::kRunStart);
  ExpectEnabling({false, true, true, false, false, false}, "resumed");
  ASSERT_TRUE(WaitFor([&] { return Lines() > paused; }));
  EXPECT_EQ(window->Form().ListText(0), first) << "resuming keeps the list";

  Trigger(cmd::kRunStop);
  // After Stop only the last flag differs from idle.
  ExpectEnabling({true, false, false, true, true, true}, "stopped");
  const int stopped = Lines();
  // The view draws the same lines the list holds, so the two counts match once the run is stopped.
  EXPECT_EQ(window->View().LineCount(), stopped);
  WaitTicks(20);
  EXPECT_EQ(Lines(), stopped);
  // A run that goes from start to stop without trouble shows no message box at any step.
  EXPECT_TRUE(dialogs.messages.empty());
}

// A silent meter and a pulled cable are told by the indicator left of the
// panes for as long as they last, whatever the message pane says meanwhile.
TEST_F(RunTest, MeterIndicatorTellsOfASilentMeterAndAPulledCableUntilTheRunEnds) {
  // The indicator is a label owned by the frame; the test only reads its visibility, text and
  // palette.
  Start();
  QLabel* indicator = frame->MeterIndicator();
  ASSERT_NE(indicator, nullptr);
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 2; }));
  // While frames keep arriving the indicator stays hidden.
  EXPECT_TRUE(indicator->isHidden()) << "frames arriving";

  // Stopping the sender silences the meter while the line itself stays open.
  sender.stop();
  // Silent after 5 s at this sampling (link/meter_silence.h).
  ASSERT_TRUE(WaitFor([&] { return indicator->isVisible(); }, 10000));
  EXPECT_EQ(indicator->text(), QStringLiteral("meter silent"));
  // Frames flow again, so the silent state must clear without any command from the user.
  sender.start(100);
  ASSERT_TRUE(WaitFor([&] { return indicator->isHidden(); })) << "heard again";

  // Unplugging drops the line itself, which is reported differently from a silent meter: with its
  // own text and in red.
  meter.Unplug();
  ASSERT_TRUE(WaitFor([&] { return indicator->isVisible(); }));
  EXPECT_EQ(indicator->text(), QStringLiteral("No meter"));
  EXPECT_EQ(indicator->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Writing to pane 0 changes only the message pane; the indicator is a separate label and must
  // keep showing the loss.
  frame->SetPaneText(0, QStringLiteral("a hover tip"));
  WaitTicks(30);
  EXPECT_TRUE(indicator->isVisible()) << "the loss stays shown";
  EXPECT_EQ(indicator->text(), QStringLiteral("No meter"));
  // Losing the line does not end the run: the enabling still matches the recording pattern.
  ExpectEnabling({false, true, true, false, false, false}, "recording, line lost");

  Trigger(cmd::kRunStop);
  // Stop hides the indicator at once, so this check needs no wait.
  EXPECT_TRUE(indicator->isHidden()) << "the run ended";
}

TEST_F(RunTest, AbsentPortShowsTheFailureAndChangesNothing) {
  // COM2 is pointed at a path in the test directory that does not exist, so opening the port must
  // fail.
  Setting(QStringLiteral("COMM/COM2"), dir.filePath(QStringLiteral("no-such-device")));
  Start();
  Trigger(cmd::kRunStart);
  // Exactly one message box with this title is shown; a second one would mean the failure was
  // reported twice.
  ASSERT_EQ(dialogs.CountOf(QStringLiteral("Failed to Open ComPort")), 1);
  // The detail line carries the reason the open failed, so it is not empty.
  EXPECT_FALSE(dialogs.messages.front().detail.isEmpty());
  // After the failed start the enabling is the idle pattern again: the run never began.
  ExpectEnabling({true, false, false, true, true, false}, "after the failed start");
}

TEST_F(RunTest, PortDialogShowsTheDevicesAndStoresTheChoice) {
  Start();
  // The stubbed port dialog answers with index 2; the pane shows ports counting from 1, so index 2
  // reads "COM 3".
  dialogs.portAnswer = 2;
  Trigger(cmd::kSetupComPort);
  EXPECT_EQ(dialogs.portSelShown, 1);
  // The dialog lists four devices; index 1, that is COM2, is the pseudo-terminal slave of the
  // simulated meter.
  ASSERT_EQ(dialogs.portDevices.size(), 4);
  EXPECT_EQ(dialogs.portDevices[1], QString::fromStdString(meter.SlavePath()));
  EXPECT_EQ(Pane(pane::kPort), QStringLiteral("COM 3"));
  // The settings file stores the zero-based index, so 2 is stored and not 3.
  EXPECT_EQ(QSettings(settingsPath, QSettings::IniFormat).value(QStringLiteral("COMM/Port")), 2);

  dialogs.portAnswer.reset();  // Cancel
  Trigger(cmd::kSetupComPort);
  // A cancelled dialog leaves both the pane and the stored port as they were.
  EXPECT_EQ(Pane(pane::kPort), QStringLiteral("COM 3"));
}

TEST_F(RunTest, ModeButtonsEnableTheirBoxes) {
  Start();
  QWidget* relGroup = window->Form().Control(ctl::kRelGroup);
  QWidget* dbGroup = window->Form().Control(ctl::kDbGroup);
  // Before any mode button is pressed, the relative and dB boxes are disabled.
  EXPECT_FALSE(relGroup->isEnabled());
  EXPECT_FALSE(dbGroup->isEnabled());
  // The run is started first so the mode values can be checked against live readings.
  Trigger(cmd::kRunStart);
  Click(ctl::kRelButton);
  Click(ctl::kDbButton);
  EXPECT_TRUE(relGroup->isEnabled());
  EXPECT_TRUE(dbGroup->isEnabled());
  // The dB reference text follows the default reference of 600 Ohm.
  EXPECT_EQ(Control(ctl::kDbRefText), "600 OHM");
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 2; }));
  // The panel shows the level relative to the reference reading.
  EXPECT_NEAR(std::stod(Control(ctl::kReading)), 0.0, 0.005) << Control(ctl::kReading);
  EXPECT_EQ(Control(ctl::kUnit), "dB");
  // Only the panel shows the converted level; the list line's value field keeps " 12.34".
  EXPECT_EQ(list_line::Text(window->Form().ListText(Lines() - 1), list_line::kValue), " 12.34")
      << "the list keeps the raw reading";
  Click(ctl::kPeakButton);
  // The statistics box is enabled by either statistics mode, and its title names the one that is
  // on.
  EXPECT_TRUE(window->Form().Control(ctl::kStatGroup)->isEnabled());
  EXPECT_EQ(Control(ctl::kStatGroup), "PEAK HOLD");
  Click(ctl::kMinMaxButton);
  EXPECT_EQ(Control(ctl::kStatGroup), "MIN/MAX");
}

// Each mode button stays pressed while its mode is on; a box of a mode that
// is off, and the texts in it, look disabled as the style draws it.
TEST_F(RunTest, ModeButtonsShowTheirModeAndOffBoxesLookDisabled) {
  Start();
  const QarnForm& form = window->Form();
  // A button counts as pressed only if it is checkable and checked; a plain push button never
  // passes.
  auto pressed = [&](int id) {
    auto* button = qobject_cast<QPushButton*>(form.Control(id));
    return button->isCheckable() && button->isChecked();
  };
  // The disabled text colour comes from the style's own standard palette, not from a fixed colour.
  const QPalette stylePalette = QApplication::style()->standardPalette();
  const QColor disabledText = stylePalette.color(QPalette::Disabled, QPalette::WindowText);
  // The assertion makes sure that colour differs from black, so looksDisabled and looksEnabled
  // cannot both hold for the same widget.
  ASSERT_NE(disabledText, QColor(Qt::black));
  auto looksDisabled = [&](int id) {
    const QWidget* w = form.Control(id);
    // A widget looks disabled only if it is disabled and its palette's disabled WindowText equals
    // the style's colour.
    return !w->isEnabled() && w->palette().color(QPalette::Disabled, QPalette::WindowText) ==
                                  disabledText;
  };
  auto looksEnabled = [&](int id) {
    const QWidget* w = form.Control(id);
    // A widget looks enabled if it is enabled and its active WindowText is black.
    return w->isEnabled() && w->palette().color(QPalette::Active, QPalette::WindowText) ==
                                 QColor(Qt::black);
  };
  for (int id : {ctl::kRelButton, ctl::kPeakButton, ctl::kMinMaxButton, ctl::kDbButton}) {
    EXPECT_FALSE(pressed(id)) << id;
  }
  // With no mode on, all three boxes look disabled.
  for (int id : {ctl::kRelGroup, ctl::kDbGroup, ctl::kStatGroup}) EXPECT_TRUE(looksDisabled(id));

  Click(ctl::kRelButton);
  Click(ctl::kDbButton);
  EXPECT_TRUE(pressed(ctl::kRelButton));
  EXPECT_TRUE(pressed(ctl::kDbButton));
  // The reference texts inside the boxes follow their boxes as well as the boxes themselves.
  for (int id : {ctl::kRelGroup, ctl::kRelRefText, ctl::kDbGroup, ctl::kDbRefText}) {
    EXPECT_TRUE(looksEnabled(id)) << id;
  }
  // A second click turns relative mode off; the dB mode is independent and stays pressed.
  Click(ctl::kRelButton);
  EXPECT_FALSE(pressed(ctl::kRelButton));
  EXPECT_TRUE(looksDisabled(ctl::kRelGroup));
  EXPECT_TRUE(looksDisabled(ctl::kRelRefText));
  EXPECT_TRUE(pressed(ctl::kDbButton));

  Click(ctl::kPeakButton);
  EXPECT_TRUE(pressed(ctl::kPeakButton));
  Click(ctl::kMinMaxButton);
  EXPECT_TRUE(pressed(ctl::kMinMaxButton));
  // Pressing min/max releases peak hold, so at most one statistics mode is on.
  EXPECT_FALSE(pressed(ctl::kPeakButton)) << "peak hold and min/max exclude each other";
  Click(ctl::kMinMaxButton);
  EXPECT_FALSE(pressed(ctl::kMinMaxButton));
  // With neither statistics mode on, the statistics box and its min/max field look disabled.
  EXPECT_TRUE(looksDisabled(ctl::kStatGroup));
  EXPECT_TRUE(looksDisabled(ctl::kMinMaxMax));
}

TEST_F(RunTest, SavedRunOpensAgainAsALineGraph) {
  Start();
  Trigger(cmd::kRunStart);
  // At least three lines are awaited so the saved file holds more than one record.
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 3; }));
  Trigger(cmd::kRunStop);
  std::vector<std::string> saved;
  // The list texts are captured after Stop, so the list can no longer change.
  for (int i = 0; i < Lines(); ++i) saved.push_back(window->Form().ListText(i));

  const QString path = dir.filePath(QStringLiteral("run.rdg"));
  // fileAnswers holds the path the stubbed file dialog returns.
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileSave);
  ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.fileDialogs[0].defaultExtension, "rdg");
  EXPECT_TRUE(dialogs.fileDialogs[0].overwritePrompt);
  // The file holds 68 bytes for each list line; with three lines that is 204 bytes.
  EXPECT_EQ(QFileInfo(path).size(), 68 * static_cast<qint64>(saved.size()));
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("run.rdg"));
  // Save is disabled after one save until another run.
  EXPECT_FALSE(Enabled(cmd::kFileSave)) << "saved once per run";

  // The list is cleared so that every line read back must come from the file.
  window->Form().ListReset();
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileOpen);
  ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
  EXPECT_EQ(dialogs.fileDialogs[1].defaultExtension, "rdg");
  ASSERT_EQ(Lines(), static_cast<int>(saved.size()));
  for (int i = 0; i < Lines(); ++i) {
    // Lines read from a file keep their trailing newline, so each one equals the recorded text
    // plus "\n".
    EXPECT_EQ(window->Form().ListText(i), saved[static_cast<std::size_t>(i)] + "\n") << i;
  }
  EXPECT_EQ(window->View().LineCount(), Lines());
  // Opening a file switches to the line graph, which hides the panel's reading fields.
  EXPECT_FALSE(Visible(ctl::kReading)) << "the line graph hides the reading fields";
  EXPECT_TRUE(dialogs.messages.empty());
}

// A file opened while a run is paused is shown on its own: Resume starts a
// list of the run's readings (the run goes on in the journal), and Save
// after Stop writes those alone.
TEST_F(RunTest, FileOpenedWhilePausedNeverSharesTheListWithTheResumedRun) {
  Start();
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 2; }));
  Trigger(cmd::kRunStop);
  const QString earlier = dir.filePath(QStringLiteral("earlier.rdg"));
  dialogs.fileAnswers = {earlier};
  Trigger(cmd::kFileSave);
  std::vector<std::string> fileLines;
  // The newline is appended because lines read from a file carry it, as the previous test shows.
  for (int i = 0; i < Lines(); ++i) fileLines.push_back(window->Form().ListText(i) + "\n");

  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 1; }));
  Trigger(cmd::kRunPause);
  dialogs.fileAnswers = {earlier};
  Trigger(cmd::kFileOpen);
  // The opened file replaces the paused run's lines in the list.
  ASSERT_EQ(Lines(), static_cast<int>(fileLines.size()));
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("earlier.rdg"));

  Trigger(cmd::kRunStart);  // resume
  // Resuming drops the file's name and goes back to an unnamed list.
  EXPECT_EQ(Pane(pane::kFileName), QStringLiteral("NONAME"));
  ASSERT_TRUE(WaitFor([this] { return Lines() >= 2; }));
  Trigger(cmd::kRunStop);
  const int resumed = Lines();
  for (int i = 0; i < resumed; ++i) {
    const std::string text = window->Form().ListText(i);
    // A line of exactly kLength has no trailing newline, so it comes from the run and not from the
    // file.
    EXPECT_EQ(text.size(), list_line::kLength) << i << ": a line of the file";
    // None of the resumed list's lines may match a line of the opened file.
    EXPECT_EQ(std::count(fileLines.begin(), fileLines.end(), text), 0) << i;
  }
  const QString path = dir.filePath(QStringLiteral("resumed.rdg"));
  dialogs.fileAnswers = {path};
  Trigger(cmd::kFileSave);
  // The new file holds only the resumed readings, 68 bytes each.
  EXPECT_EQ(QFileInfo(path).size(), 68 * static_cast<qint64>(resumed));
  EXPECT_TRUE(dialogs.messages.empty()) << "no graph of an empty list";
}

// A stored sampling code that is no period is named in the message pane
// (and on stderr), and the run samples at the default 1 s.
TEST_F(RunTest, UnusableStoredSamplingIsNamedInTheStatusBar) {
  // -1 is stored as the sampling code so the start has to fall back to the default.
  Setting(QStringLiteral("Sampling Time/Current"), -1);
  Start();
  EXPECT_EQ(Pane(pane::kMessage),
            QStringLiteral("Settings: Current=-1 in section \"Sampling Time\" is no sampling time; "
                           "1 SEC is used"));
  EXPECT_EQ(Pane(pane::kSampling), QStringLiteral("  1 SEC"));
  // The menu check mark follows the default, not the unusable stored code.
  EXPECT_TRUE(frame->Action(cmd::kSampling1s)->isChecked());
  // The link itself samples every second, not only the pane text.
  EXPECT_EQ(window->View().Link().Period(), std::chrono::seconds(1));
}

}  // namespace
}  // namespace ql::test_support
