#pragma once
// The GUI tests of a run against a simulated meter on a pseudo-terminal: the
// meter sends a frame every 100 ms and COM2 stands for it; the sampling time
// is its shortest (500 ms).

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <set>

#include "app/commands/command_ids.h"
#include "app/commands/command_table.h"
#include "gui_fixture.h"
#include "pty_meter.h"
#include "run/ids.h"

namespace ql::test_support {

// Start, Stop, Pause, Com Port, Open, Save.
struct Enabling {
  bool start, stop, pause, comPort, open, save;
};

class RunTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(meter.ok());
    Setting(QStringLiteral("COMM/COM2"), QString::fromStdString(meter.SlavePath()));
    Setting(QStringLiteral("Sampling Time/Current"), 10);  // 500 ms
    Setting(QStringLiteral("Sampling Time/Use display"), QStringLiteral("500 mSEC"));
    QObject::connect(&sender, &QTimer::timeout, [this] { meter.Send(); });
    sender.start(100);
  }

  int Lines() const { return window->Form().ListCount(); }
  void Click(int buttonId) {
    auto* button = qobject_cast<QPushButton*>(window->Form().Control(buttonId));
    ASSERT_NE(button, nullptr);
    button->click();
  }

  // Runs the event loop for `ticks` ticks of the window's timer.
  void WaitTicks(int ticks) {
    QSignalSpy spy(window, &MeasuringWindow::ticked);
    ASSERT_TRUE(WaitFor([&] { return spy.count() >= ticks; }));
  }

  // The commands and their toolbar buttons are enabled as `expected` says.
  void ExpectEnabling(const Enabling& expected, const char* state) {
    const std::pair<int, bool> commands[] = {
        {cmd::kRunStart, expected.start}, {cmd::kRunStop, expected.stop},
        {cmd::kRunPause, expected.pause}, {cmd::kSetupComPort, expected.comPort},
        {cmd::kFileOpen, expected.open},  {cmd::kFileSave, expected.save}};
    for (const auto& [id, enabled] : commands) {
      QAction* action = frame->Action(id);
      EXPECT_EQ(action->isEnabled(), enabled) << state << ": command " << id;
      if (QWidget* button = frame->ToolBar()->widgetForAction(action)) {
        EXPECT_EQ(button->isEnabled(), enabled) << state << ": button " << id;
      }
    }
    // Every other command of the table is enabled in every state, but for
    // those whose rule looks at more than the run.
    const std::set<int> ruled{frame_cmd::kRecentFile1, frame_cmd::kToolsExportCsv,
                              frame_cmd::kToolsMark, frame_cmd::kCaptureRaw};
    for (const CommandRow& row : CommandTable()) {
      if (ruled.count(row.id) > 0) continue;
      if (std::any_of(std::begin(commands), std::end(commands),
                      [&](const auto& c) { return c.first == row.id; }))
        continue;
      for (QAction* action : frame->Actions(row.id)) {
        EXPECT_TRUE(action->isEnabled()) << state << ": " << action->text().toStdString();
      }
    }
  }

  PtyMeter meter{{"--reading", "DC 12.34 V"}};
  QTimer sender;
};

}  // namespace ql::test_support
