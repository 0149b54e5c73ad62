// Tools > Limits... and the alarms of a run against a simulated meter: the
// limits typed into the dialog are stored in section [Limits] and in force
// at once; a reading past one marks the panel and names the limit in the
// status bar until acknowledged (the button or Esc), each change in the
// run's journal; Sound beeps while latched, Stop ends the run; a bad field
// is named and refused; bad entries of the file are told once at the start.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QRegularExpression>

#include <string>
#include <vector>

#include "app/limits/limits_dialog.h"
#include "app/measuring/window_alarms.h"
#include "journal/journal_reader.h"
#include "run_fixture.h"
#include "support/temp_dir.h"

namespace ql::test_support {
namespace {

class LimitsTest : public RunTest {
 protected:
  LimitsDialog* OpenLimits() {
    Trigger(frame_cmd::kToolsLimits);
    LimitsDialog* dialog = frame->LimitsEditor();
    EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
    return dialog;
  }
  // Types `text` into the field of `key`, as a user replaces what it held.
  static void Type(LimitsDialog& dialog, const char* key, const QString& text) {
    QLineEdit* field = dialog.Field(key);
    ASSERT_NE(field, nullptr) << key;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // What the keyboard cannot type is pasted.
    bool typed = true;
    for (const QChar c : text) typed = typed && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (typed) {
      QTest::keyClicks(field, text);
    } else {
      field->insert(text);
    }
  }
  static void Tick(LimitsDialog& dialog, const char* key, bool on) {
    QCheckBox* box = dialog.Switch(key);
    ASSERT_NE(box, nullptr) << key;
    if (box->isChecked() != on) box->click();
  }
  // Sets the limits with the dialog and OK; the dialog closes.
  void SetLimits(const std::vector<std::pair<const char*, QString>>& fields,
                 const std::vector<std::pair<const char*, bool>>& switches = {}) {
    LimitsDialog* dialog = OpenLimits();
    ASSERT_NE(dialog, nullptr);
    for (const auto& [key, text] : fields) Type(*dialog, key, text);
    for (const auto& [key, on] : switches) Tick(*dialog, key, on);
    dialog->OkButton()->click();
    ASSERT_FALSE(dialog->isVisible()) << dialog->MessageLine()->text().toStdString();
  }

  QString Mark() const { return window->Form().AlarmMark(); }
  QString AlarmPane() const {
    return frame->AlarmPane()->isHidden() ? QString() : frame->AlarmPane()->text();
  }
  bool AcknowledgeShown() const { return !frame->AcknowledgeButton()->isHidden(); }
  std::string SettingsText() const { return ReadBytes(settingsPath.toStdString()); }

  // The events of the journal's newest run, "kind: detail", once the
  // writer has stored what it was given.
  std::vector<std::string> RunEvents() {
    journal::JournalWriter* writer = frame->RunJournal();
    EXPECT_TRUE(writer != nullptr && WaitFor([writer] {
                  const WorkCounters counters = writer->Counters();
                  return counters.done == counters.queued;
                }));
    journal::JournalReader reader;
    if (const Status opened = reader.Open(journalPath); !opened.ok()) {
      ADD_FAILURE() << opened.reason();
      return {};
    }
    StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
    if (!runs.ok() || runs->empty()) return {};
    StatusOr<std::vector<journal::StoredEvent>> events = reader.Events(runs->front().id);
    std::vector<std::string> texts;
    if (events.ok()) {
      for (const journal::StoredEvent& event : *events)
        texts.push_back(event.kind + ": " + event.detail);
    }
    return texts;
  }
  static bool Holds(const std::vector<std::string>& events, const std::string& text) {
    for (const std::string& event : events) {
      if (event.find(text) != std::string::npos) return true;
    }
    return false;
  }

  int beeps = 0;
};

// Limits set in the dialog during a run judge its next reading: HIGH beside
// it and the limit in the status bar, red while it holds; back inside, the
// latch stays (quieter, "back") until Acknowledge; then nothing is shown.
// Every change is an event of the run, with the limits put in force.
TEST_F(LimitsTest, AReadingPastALimitIsMarkedUntilAcknowledgedAfterItCameBack) {
  Start();
  window->SetAlarmSound([this] { ++beeps; });
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 1; }));
  EXPECT_EQ(Mark(), QString());
  EXPECT_EQ(AlarmPane(), QString());
  EXPECT_FALSE(AcknowledgeShown());

  SetLimits({{"DCVHigh", QStringLiteral("12")}, {"DCVHysteresis", QStringLiteral("100m")}},
            {{"DCVSound", true}});
  const std::string stored = SettingsText();
  for (const char* line : {"[Limits]", "DCVHigh=12", "DCVHysteresis=100m", "DCVDelay=0",
                           "DCVSound=1"}) {
    EXPECT_NE(stored.find(std::string(line) + "\n"), std::string::npos) << line << " in\n"
                                                                          << stored;
  }

  ASSERT_TRUE(WaitFor([&] { return Mark() == QStringLiteral("HIGH"); })) << Mark().toStdString();
  EXPECT_EQ(Control(ctl::kReading), " 12.34") << "the reading stays as it was";
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^DCV above 12 V since \\d\\d:\\d\\d:\\d\\d$"))
          .match(AlarmPane())
          .hasMatch())
      << AlarmPane().toStdString();
  EXPECT_TRUE(AcknowledgeShown());
  EXPECT_EQ(frame->AlarmPane()->palette().color(QPalette::WindowText), QColor(Qt::red));
  const QRect mark = window->Form().findChild<QLabel*>(QStringLiteral("alarmMark"))->geometry();
  for (const int id : {ctl::kReading, ctl::kPrefix, ctl::kUnit, ctl::kField4, ctl::kField6}) {
    EXPECT_FALSE(mark.intersects(window->Form().Control(id)->geometry()))
        << "the mark covers control " << id;
  }
  EXPECT_EQ(beeps, 1) << "Sound beeps as the alarm rises";
  ASSERT_TRUE(WaitFor([&] { return beeps >= 2; }, 2 * WindowAlarms::kBeepEveryMs + 1000))
      << "and again while it is latched";

  // Back inside the hysteresis band: cleared, still latched.
  meter.Switch({"--reading", "DC 11.80 V"});
  ASSERT_TRUE(WaitFor([&] { return AlarmPane().endsWith(QStringLiteral(", back")); }))
      << AlarmPane().toStdString();
  EXPECT_EQ(Mark(), QStringLiteral("HIGH")) << "latched until acknowledged";
  EXPECT_NE(frame->AlarmPane()->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_TRUE(AcknowledgeShown());

  frame->AcknowledgeButton()->click();
  EXPECT_EQ(Mark(), QString());
  EXPECT_EQ(AlarmPane(), QString());
  EXPECT_FALSE(AcknowledgeShown());
  const int heard = beeps;
  WaitTicks(2 * WindowAlarms::kBeepEveryMs / 50 + 10);
  EXPECT_EQ(beeps, heard) << "no beep once acknowledged";

  const std::vector<std::string> events = RunEvents();
  for (const char* event : {"limits in force: DCVHigh=12 DCVHysteresis=100m DCVDelay=0",
                            "alarm raised: DCV above 12 V, reading 12.34 V",
                            "alarm cleared: DCV above 12 V, reading 11.8 V",
                            "alarm acknowledged: DCV above 12 V"}) {
    EXPECT_TRUE(Holds(events, event)) << event;
  }
}

// Esc in the measuring window acknowledges too. An alarm of another
// quantity than the reading shown names itself in the status bar but marks
// nothing beside the reading; acknowledged while it holds, it stays named.
TEST_F(LimitsTest, EscAcknowledgesAndAnotherQuantitysAlarmLeavesTheReadingUnmarked) {
  Start();
  SetLimits({{"ACVLow", QStringLiteral("230")}});
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 1; }));
  EXPECT_EQ(Mark(), QString()) << "no limit of DC voltage";
  meter.Switch({"--reading", "AC 5.00 V"});
  ASSERT_TRUE(WaitFor([&] { return Mark() == QStringLiteral("LOW"); })) << Mark().toStdString();
  EXPECT_TRUE(AlarmPane().startsWith(QStringLiteral("ACV below 230 V since ")))
      << AlarmPane().toStdString();

  meter.Switch({"--reading", "DC 12.34 V"});
  ASSERT_TRUE(WaitFor([&] { return Control(ctl::kReading) == " 12.34"; }));
  WaitTicks(2);
  EXPECT_EQ(Mark(), QString()) << "the reading shown is of DC voltage";
  EXPECT_TRUE(AlarmPane().startsWith(QStringLiteral("ACV below 230 V since ")))
      << "no AC reading came back: " << AlarmPane().toStdString();
  EXPECT_TRUE(AcknowledgeShown());

  // Esc where the focus is, in a control of the window: it reaches the window.
  QTest::keyClick(window->Form().Control(ctl::kRelButton), Qt::Key_Escape);
  EXPECT_FALSE(AcknowledgeShown());
  EXPECT_TRUE(AlarmPane().startsWith(QStringLiteral("ACV below 230 V since ")))
      << "acknowledged, it holds still";
  const std::vector<std::string> events = RunEvents();
  EXPECT_TRUE(Holds(events, "alarm acknowledged: ACV below 230 V, reading 5 V"));
}

// A meter gone quiet for the silence time is marked SILENT, and its Sound
// beeps; Stop on a limit ends the run as Run > Stop does, and says why.
TEST_F(LimitsTest, SilenceIsMarkedSilentAndStopEndsTheRun) {
  Start();
  window->SetAlarmSound([this] { ++beeps; });
  SetLimits({{"Silence", QStringLiteral("1s")}}, {{"SilenceSound", true}});
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 1; }));
  sender.stop();
  ASSERT_TRUE(WaitFor([&] { return Mark() == QStringLiteral("SILENT"); }))
      << Mark().toStdString();
  EXPECT_TRUE(AlarmPane().startsWith(QStringLiteral("meter silent for 1 s since ")))
      << AlarmPane().toStdString();
  EXPECT_GE(beeps, 1);
  sender.start(100);
  ASSERT_TRUE(WaitFor([&] { return AlarmPane().endsWith(QStringLiteral(", back")); }));
  frame->AcknowledgeButton()->click();
  EXPECT_EQ(Mark(), QString());

  SetLimits({{"Silence", QString()}, {"DCVHigh", QStringLiteral("12")}},
            {{"SilenceSound", false}, {"DCVStop", true}});
  ASSERT_TRUE(WaitFor([&] { return !window->Running(); }));
  EXPECT_EQ(Pane(pane::kMessage),
            QStringLiteral("Run stopped by the alarm DCV above 12 V, reading 12.34 V"));
  EXPECT_TRUE(WaitFor([&] { return Enabled(cmd::kRunStart); })) << "stopped as Run > Stop stops it";
  EXPECT_EQ(Mark(), QStringLiteral("HIGH")) << "the alarm stays latched after the run";
  EXPECT_TRUE(AcknowledgeShown());
}

// A field the limits cannot be read from is named with its quantity and
// why; OK stores nothing and keeps the dialog open until it is mended.
TEST_F(LimitsTest, OkRefusesABadFieldNamingItUntilMended) {
  Start();
  SetLimits({{"DCVHigh", QStringLiteral("12.8")}});
  const std::string stored = SettingsText();
  struct Case {
    const char* key;
    QString text;
    const char* said;
  };
  const std::vector<Case> cases{
      {"DCVHigh", QStringLiteral("12,5"), "DC voltage (DCV) High: \"12,5\" is not a number"},
      {"DCVLow", QStringLiteral("13"), "DC voltage (DCV): Low 13 is not below High 12.8"},
      {"OhmHysteresis", QStringLiteral("-5%"), "Resistance (Ohm) Hysteresis: "},
      {"HzDelay", QStringLiteral("2 fortnights"), "Frequency (Hz) Delay: "},
      {"TempCommand", QStringLiteral("notify-send \"hot"), "Temperature (Temp) Command: "},
      {"DCVCommand", QStringLiteral("notify-send \u2713"),
       "DC voltage (DCV) Command: \"notify-send \u2713\" holds characters the settings file "
       "cannot keep"},
      {"Silence", QStringLiteral("0"), "Silence: 0 would be an alarm at every tick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    LimitsDialog* dialog = OpenLimits();
    ASSERT_NE(dialog, nullptr);
    const QString before = dialog->Field(c.key)->text();
    Type(*dialog, c.key, c.text);
    dialog->OkButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->MessageLine()->text().contains(QString::fromUtf8(c.said)))
        << dialog->MessageLine()->text().toStdString();
    EXPECT_EQ(SettingsText(), stored) << "nothing stored";
    EXPECT_EQ(dialog->focusWidget(), dialog->Field(c.key)) << "the bad field has the focus";
    Type(*dialog, c.key, before);
    dialog->OkButton()->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->MessageLine()->text().toStdString();
  }
  EXPECT_EQ(SettingsText(), stored);
}

// Bad entries of the file are named once, in the message pane with the
// other settings, and left out; the dialog shows them as written.
TEST_F(LimitsTest, BadEntriesOfTheFileAreToldOnceAtTheStartAndShownInTheDialog) {
  Setting(QStringLiteral("Limits/DCVHigh"), QStringLiteral("twelve"));
  Setting(QStringLiteral("Limits/DCVLow"), QStringLiteral("11"));
  Start();
  EXPECT_TRUE(Pane(pane::kMessage).startsWith(QStringLiteral("Settings: ")));
  EXPECT_TRUE(Pane(pane::kMessage).contains(QStringLiteral("[Limits] DCVHigh: \"twelve\"")))
      << Pane(pane::kMessage).toStdString();
  frame->SetPaneText(pane::kMessage, {});
  Trigger(cmd::kFileNew);
  ASSERT_EQ(frame->MeasuringWindows().size(), 2);
  EXPECT_FALSE(Pane(pane::kMessage).contains(QStringLiteral("[Limits]"))) << "told once";

  LimitsDialog* dialog = OpenLimits();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Field("DCVHigh")->text(), QStringLiteral("twelve"));
  EXPECT_EQ(dialog->Field("DCVLow")->text(), QStringLiteral("11"));
  EXPECT_TRUE(dialog->MessageLine()->text().contains(QStringLiteral("DCVHigh")));
  dialog->OkButton()->click();
  EXPECT_TRUE(dialog->isVisible()) << "the bad entry is not stored as another limit";
  EXPECT_TRUE(dialog->MessageLine()->text().contains(QStringLiteral("DC voltage (DCV) High")));
}

// The events of run `run`, "kind: detail", as the journal holds them now.
std::vector<std::string> EventsOfRun(const std::string& journalPath, std::int64_t run) {
  journal::JournalReader reader;
  if (!reader.Open(journalPath).ok()) return {};
  StatusOr<std::vector<journal::StoredEvent>> events = reader.Events(run);
  std::vector<std::string> texts;
  if (events.ok()) {
    for (const journal::StoredEvent& event : *events) texts.push_back(event.kind + ": " + event.detail);
  }
  return texts;
}

// An alarm the run left latched is shown again when the program starts
// again, however long after; its acknowledgement goes into that run, and
// the next start shows nothing.
TEST_F(LimitsTest, AnAlarmLeftLatchedIsShownAgainAfterARestartUntilAcknowledged) {
  Start();
  SetLimits({{"DCVHigh", QStringLiteral("12")}});
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] { return Mark() == QStringLiteral("HIGH"); }));
  Trigger(cmd::kRunStop);
  ASSERT_TRUE(WaitFor([&] { return !window->Running(); }));
  app.reset();

  Start();
  ASSERT_TRUE(WaitFor([&] { return !AlarmPane().isEmpty(); })) << "shown again at the start";
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^DCV above 12 V at \\d\\d:\\d\\d:\\d\\d, back$"))
                  .match(AlarmPane())
                  .hasMatch())
      << AlarmPane().toStdString();
  EXPECT_TRUE(AcknowledgeShown());
  // A new run's events are its own: the old alarm's acknowledgement is not
  // one of them.
  meter.Switch({"--reading", "DC 11.50 V"});
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] { return Lines() >= 1; }));
  QTest::keyClick(window->Form().Control(ctl::kRelButton), Qt::Key_Escape);
  EXPECT_FALSE(AcknowledgeShown());
  ASSERT_TRUE(WaitFor([&] {
    return Holds(EventsOfRun(journalPath, 1), "alarm acknowledged: DCV above 12 V, reading 12.34 V");
  })) << "into the run that raised it";
  Trigger(cmd::kRunStop);
  ASSERT_TRUE(WaitFor([&] { return !window->Running(); }));
  EXPECT_FALSE(Holds(RunEvents(), "alarm acknowledged"));
  app.reset();

  Start();
  WaitTicks(30);
  EXPECT_EQ(AlarmPane(), QString()) << "acknowledged, it stays so";
  EXPECT_FALSE(AcknowledgeShown());
}

// A limit's Command runs off the tick when its alarm rises, told the alarm
// in its environment; what became of it is said in the message pane and
// kept, with its output, as an event of the run.
TEST_F(LimitsTest, ALimitsCommandRunsWithTheAlarmInItsEnvironment) {
  Start();
  const std::string envFile = dir.filePath(QStringLiteral("env")).toStdString();
  SetLimits({{"DCVHigh", QStringLiteral("12")},
             {"DCVCommand", QString::fromStdString("sh -c \"env > '" + envFile + "'; echo done\"")}});
  Trigger(cmd::kRunStart);
  ASSERT_TRUE(WaitFor([&] {
    return Pane(pane::kMessage) == QStringLiteral("Alarm command for DCV above 12 V: exit status 0");
  })) << Pane(pane::kMessage).toStdString();
  const std::string env = ReadBytes(envFile);
  for (const char* line : {"QUINTALINE_ALARM=DCV above 12 V\n", "QUINTALINE_READING=12.34\n",
                           "QUINTALINE_LIMIT=12\n", "QUINTALINE_UNIT=V\n", "QUINTALINE_RUN=1\n"}) {
    EXPECT_NE(env.find(line), std::string::npos) << line << " in\n" << env;
  }
  EXPECT_TRUE(Holds(RunEvents(), "alarm command: DCV above 12 V: exit status 0: done"));
}

}  // namespace
}  // namespace ql::test_support
