#pragma once
// A measuring window: the form inside an MDI child window, with its own
// view, meter link, serial line, copy of the settings and writer of the run
// journal. The command table reaches it as a CommandWindow: the view's
// commands go to the view; Print and Print Preview are carried out here,
// through the one print path of print_job.h, and so is CSV export. What
// else looks at the view (the link status window, a capture) is handed in
// as a watcher and goes before the view. Closing a measuring window stops
// its run (the host asks first when it is the last window and a run goes
// on) and tells the host, which ends the program with its last window.
//
// Its title names its port; its meter panel says why a reading is not live
// (NO METER, SILENT, PAUSED) and marks a reading beyond its limit (LOW,
// HIGH; SILENT for the silent meter's alarm), and the host's status bar
// shows its run's time and samples (RunText) and its alarms (Alarms()).
// Esc in the window acknowledges them.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/commands/command_target.h"
#include "app/dialogs/dialogs.h"
#include "limits/limit_settings.h"
#include "limits/limit_watch.h"
#include "link/posix_serial_line.h"
#include "qtsupport/settings_store.h"
#include "run/journal_sink.h"
#include "run/qarn_view.h"
#include "run/reading_list.h"

class QPrinter;

namespace ql {

class Dialogs;
class QarnForm;
class WindowAlarms;
class WindowHost;
namespace journal {
class JournalFeed;
}

class MeasuringWindow : public QMdiSubWindow, public CommandWindow {
  Q_OBJECT
 public:
  // `host` and `dialogs` must outlive the window.
  MeasuringWindow(WindowHost& host, Dialogs& dialogs, const std::string& settingsPath);
  ~MeasuringWindow() override;

  // The view's creation: settings, status-bar panes, fonts, timer. Returns
  // true iff the view was created.
  bool Create();
  // Shows the window maximized with an empty list.
  void OnInitialUpdate();

  // CommandWindow.
  void ViewCommand(int id) override;
  CommandState ViewCommandState(int id) const override;
  void Print() override;
  void PrintPreview() override;
  void ExportListCsv() override;
  bool HasLines() const override;
  bool Running() const override;
  // The journal's id of the window's current run; 0 until it is stored,
  // and while the journal is off.
  std::int64_t JournalRunId() const;

  CQarnView& View() { return *view_; }
  QarnForm& Form() { return *form_; }
  // The device paths of COM1 .. COM4 as this window's settings map them.
  QStringList PortDevices() const;
  // The device path a port name ("COM2") maps to in this window's settings.
  std::string DevicePath(const std::string& portName) const { return devices_(portName); }
  // Stores `path` as the device of `portName` (section "COMM"). Returns false
  // when the settings file could not be written.
  Status StorePortDevice(const std::string& portName, const std::string& path);
  QString SettingsPath() const { return QFile::decodeName(QByteArray::fromStdString(store_.Path())); }

  // `watcher` looks at this window's view; the window deletes it before
  // the view goes (unless it went before).
  void AddViewWatcher(QObject* watcher);

  // The journal dialog's way in: whether the list may be replaced now, and
  // the lines of a recorded part shown in it.
  bool CanLoadLines() const;
  // `run` is the journal's run the lines are of.
  void LoadLines(ReadingList lines, std::int64_t run);

  // What the status bar says of the run: how long it has gone on and the
  // samples it recorded; empty while no run goes on.
  QString RunText() const;
  // The window's run ends with it: stopped as Stop stops it.
  void StopRun();

  // The limits and alarms of the window's runs.
  const WindowAlarms& Alarms() const { return *alarms_; }
  // Puts `settings` in force now, in the run under way too.
  void SetLimits(const limits::LimitSettings& settings);
  // Ends the latch of every alarm shown (the status bar's Acknowledge, Esc).
  void AcknowledgeAlarms();
  // The alarms run `run` left latched, shown again until acknowledged.
  void RestoreAlarms(std::int64_t run, const std::vector<limits::AlarmState>& states);
  // What an alarm's Sound does; a beep unless a test listens.
  void SetAlarmSound(std::function<void()> sound);
  // Moves on whenever what the command states, the panel's word or the
  // title read of this window may have changed: a command, lines loaded,
  // a port's device stored, or a tick that changed the run's or the
  // meter's state or whether the list holds lines.
  long long StateVersion() const { return stateVersion_; }

 signals:
  // The view's timer tick has been handled.
  void ticked();
  // A new run began (not a paused one resumed).
  void runStarted();
  // The alarms were acknowledged or their limits changed, between ticks.
  void alarmsChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Replaces the list by `replace` (a command of the view, or lines from the
  // journal); when that drops a list the user did not save, says where the
  // journal keeps it.
  template <class Replace>
  void ReplacingList(Replace&& replace);
  // The panel's word on the reading, the title, and the run's clock, as
  // the view now stands.
  void ShowRunState();
  // Whether the tick changed what StateVersion() covers; moves it on if so.
  bool NoteTickState();
  // A print job that failed to reach the printer.
  void PrintFailed(const QPrinter& printer);
  // Tells which lines the report covers, when the list holds more.
  void TellReportCoverage();
  // Hands the view its recording sinks: a feed of the program's journal
  // writer and the program's publisher, when the journal is on.
  void OpenRecording();
  // Tells of the stored settings the view could not use.
  void ReportSettingsProblems();
  // The panel's alarm mark, when the alarms changed since it was shown.
  void ShowAlarmMark();
  // An alarm with Stop rose: the run stops as Run > Stop stops it.
  void StopForAlarm(const QString& why);

  WindowHost& host_;
  Dialogs& dialogs_;
  SettingsStore store_;
  DeviceMap devices_;
  PosixSerialLine line_;
  SystemWallClock clock_;
  std::unique_ptr<journal::JournalFeed> journal_;  // none when the journal is off
  std::unique_ptr<WindowAlarms> alarms_;           // records through journal_
  long long alarmsShown_ = -1;                     // the alarms' version the panel shows
  QarnForm* form_ = nullptr;                       // owned by the window's widget tree
  std::unique_ptr<CQarnView> view_;
  QList<QPointer<QObject>> watchers_;
  QElapsedTimer runClock_;      // since the run began; invalid while none goes on
  long long runSamples_ = 0;   // samples the run recorded
  struct RunTextShown {
    qint64 seconds = -1;
    long long samples = -1;
    QString text;
  };
  mutable RunTextShown runText_;  // RunText()'s last answer
  struct TickState {
    bool running = false;
    bool recording = false;
    bool idle = true;
    bool canSave = false;
    bool hasLines = false;
    MeterState meter = MeterState::kHeard;
    bool operator==(const TickState&) const = default;
  };
  TickState tickState_;      // as the last tick left it
  long long stateVersion_ = 0;
  long long shownVersion_ = -1;  // the version ShowRunState() last showed
  // The journal's run whose lines the list holds (0: not yet stored, the
  // feed's current run), while it holds a run's lines at all.
  bool listOfRun_ = false;
  std::int64_t listRun_ = 0;
  CsvExportChoice csvChoice_;
  std::string csvPath_;
};

}  // namespace ql
