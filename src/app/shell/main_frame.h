#pragma once
// The main frame: a multiple-document window with the menus, the toolbar,
// the status bar and the measuring windows inside it.
//
// Every menu item, toolbar button and accelerator is a QAction made from a
// row of the command table (commands/command_table.h), which also gives its
// handler. After every command, after every tick of the current window and
// once a second, the enabled and checked state of each action is taken
// from its row's rule; an action is touched only when its state changed.
//
// With a measuring window the frame shows its menus (File, Run, View,
// Setup, Tools, Help); with none, the short menus of an empty frame.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands/command_target.h"
#include "app/measuring/window_host.h"
#include "journal/journal_writer.h"
#include "journal/mark_queue.h"
#include "limits/limit_settings.h"
#include "limits/limit_watch.h"
#include "publish/publish_settings.h"
#include "ports/serial_devices.h"

class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QPrinter;
class QToolButton;
class QToolBar;

namespace ql {

struct CommandRow;
class Dialogs;
class JournalDialog;
class LimitsDialog;
class LinkStatusWindow;
class MeasuringWindow;
class ProgramPublisher;
class PublishDialog;
class RawCapture;
class SerialDevicesDlg;

class CMainFrame : public QMainWindow, public WindowHost, public CommandShell {
  Q_OBJECT
 public:
  // `dialogs` must outlive the frame; each measuring window keeps its
  // settings in the file `settingsPath`.
  CMainFrame(Dialogs& dialogs, std::string settingsPath);
  ~CMainFrame() override;

  // File New: a measuring window with its own view, link and settings,
  // maximized. Returns nullptr when the view could not be created.
  MeasuringWindow* NewMeasuringWindow();
  MeasuringWindow* ActiveMeasuringWindow() const;
  QList<MeasuringWindow*> MeasuringWindows() const;

  // Carries out command `id` as its first row says, then refreshes the
  // actions.
  void OnCommand(int id);
  void RefreshCommandStates();

  // The actions of command `id` (one per distinct menu text), first one
  // first; empty if the frame has none.
  QList<QAction*> Actions(int id) const;
  QAction* Action(int id) const;
  QToolBar* ToolBar() const { return toolBar_; }
  QMdiArea* MdiArea() const { return mdi_; }
  // The top-level menus now in the menu bar.
  QList<QMenu*> Menus() const;

  // Status-bar panes by id (0 is the message pane).
  void SetPaneText(int paneId, const QString& text) override;
  QString PaneText(int paneId) const override;
  void SetPaneToolTip(int paneId, const QString& tip) override;
  QLabel* Pane(int paneId) const;
  // The indicator left of the panes that tells of a lost or silent meter
  // for as long as it lasts; hidden while there is nothing to tell.
  QLabel* MeterIndicator() const { return meterIndicator_; }
  // The indicator beside it that tells of a journal that cannot be written,
  // for as long as any window's journal fails.
  QLabel* JournalIndicator() const { return journalIndicator_; }
  // The program's one journal writer, every window's runs go through it;
  // null when section "Journal" turns the journal off.
  journal::JournalWriter* RunJournal() const override { return journal_.get(); }
  // The program's one publisher, with the journal; it sends what the
  // journal holds to the broker of section [Publish].
  JournalSink* RunPublisher() override;
  void NewRunStarting(const std::string& portName) override;

  // The limits in force, section [Limits] as read at the start or stored
  // by Tools > Limits...; its bad entries, told by the first window.
  const limits::LimitSettings& Limits() const override { return limits_; }
  std::vector<std::string> TakeLimitsProblems() override;
  bool StoreLateEvent(std::int64_t run, const RunEvent& event) override;
  // The pane that names the front window's alarm shown ("DCV below 11.5 V
  // since 03:12:05", "+N more"), hidden while none is; and the button beside
  // it that acknowledges them, shown while one is latched.
  QLabel* AlarmPane() const { return alarmPane_; }
  QToolButton* AcknowledgeButton() const { return acknowledge_; }
  // The pane right of the message that shows the front window's run: its
  // time and samples so far; hidden while no run goes on.
  QLabel* RunPane() const { return runPane_; }
  // The notice of the runs a crash left unfinished, above the status bar
  // until the next run starts or the user dismisses it; hidden when none.
  QFrame* CrashNotice() const { return crashNotice_; }
  QString CrashNoticeText() const;

  // The printer of Print, Print Preview and Print Setup, kept for the
  // program's life so page settings carry over.
  QPrinter& Printer() override;
  // The last measuring window may close while its run goes on only when
  // the user says so ("Stop the run and quit?").
  bool WindowMayClose(QWidget& window) override;
  // A measuring window was closed: the program ends with its last one.
  void WindowClosed(QWidget& window) override;
  // The session ends or the program was told to stop (SIGTERM): every run
  // stops as Stop stops it, and the program ends without asking.
  void QuitWithoutAsking();
  Dialogs& dialogs() { return dialogs_; }

  // Where Tools > Serial Devices... looks for devices (the system's /sys,
  // /dev and /proc unless a test lays out a tree of its own).
  void SetDeviceScanRoots(ScanRoots roots) { scanRoots_ = std::move(roots); }
  // The Serial Devices window, once it was opened.
  SerialDevicesDlg* SerialDevices() const;
  // The Publish dialog, once it was opened.
  PublishDialog* Publish() const;
  // The Limits dialog, once it was opened.
  LimitsDialog* LimitsEditor() const;
  // The journal dialog, link status window and capture of `window`, once
  // made.
  JournalDialog* JournalOf(const MeasuringWindow& window) const;
  LinkStatusWindow* LinkStatusOf(MeasuringWindow& window) const;
  RawCapture* CaptureOf(const MeasuringWindow& window) const;

  // CommandShell.
  CommandWindow* FrontWindow() override;
  CommandWindow* NewWindow() override;
  void Exit() override;
  void About() override;
  void PrintSetup() override;
  void OpenHelp(const QString& topic) override;
  void ToggleToolBar() override;
  bool ToolBarShown() const override;
  void ToggleStatusBar() override;
  bool StatusBarShown() const override;
  void ShowJournal() override;
  void ShowHistory() override;
  void ShowPublish() override;
  void ShowLimits() override;
  void MarkRun() override;
  void ShowSerialDevices() override;
  void ShowLinkStatus() override;
  void ToggleCapture() override;
  bool Capturing() const override;

 private:
  struct Command {
    const CommandRow* row;
    QAction* action;
  };

  void BuildActions();
  void BuildMenus();
  // The menus of the rows in menu bar `bar` (MenuBars), in the rows' order.
  QList<QMenu*> BuildMenuBar(unsigned bar);
  void BuildToolBar();
  void BuildStatusBar();
  // The central area: the crash notice above the measuring windows.
  void BuildCentre();
  void ShowRunPane(MeasuringWindow* window);
  // Asks whether to stop the runs that go on and quit; true when none does.
  bool MayQuit();
  void ShowMenus();
  void OnWindowTicked(MeasuringWindow* window);
  // What the command rules and the meter pane read, in brief: when it is
  // as at the last refresh, their states are too.
  struct StatesRead {
    const MeasuringWindow* window = nullptr;
    long long windowVersion = 0;
    bool toolBar = false;
    bool statusBar = false;
    bool capturing = false;
    bool operator==(const StatesRead&) const = default;
  };
  StatesRead StatesReadNow() const;
  void ShowMeterState(MeasuringWindow* window);
  // The front window's alarms in the alarm pane, when they changed.
  void ShowAlarmState(MeasuringWindow* window);
  // `settings` stored by Tools > Limits...: in force in every window now.
  void ApplyLimits(const limits::LimitSettings& settings);
  void ShowJournalState();
  // What the journal's writer has to tell: a failure once in the message
  // pane (the indicator shows while it lasts, with it as its tip), and the
  // runs a crash left unfinished; the marks written or refused.
  void ShowJournalNews();
  QLabel* MakeIndicator(const char* name);
  // The history window of run `run` (0: the journal's newest), made unless
  // one is open.
  void ShowHistoryOf(std::int64_t run);
  // What publishing's defaults depend on: this machine, the port `portName`.
  static publish::PublishPlace PublishPlaceOf(const std::string& portName);
  // What the publisher has to tell, in the message pane.
  void ShowPublisherNews();
  // Queues a mark of a run this program records; says in the message pane
  // when it cannot.
  void QueueMark(journal::MarkRequest request);
  // The message pane no longer says that the capture in `path` goes on.
  void CaptureEnded(const std::string& path);
  // Tells the user, once, that a capture stopped; the run goes on.
  void CaptureFailed(MeasuringWindow& window, const Status& failure);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Dialogs& dialogs_;
  std::string settingsPath_;
  QMdiArea* mdi_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  std::map<int, QLabel*> panes_;
  QLabel* meterIndicator_ = nullptr;
  QLabel* journalIndicator_ = nullptr;
  QLabel* runPane_ = nullptr;
  QLabel* alarmPane_ = nullptr;
  QToolButton* acknowledge_ = nullptr;
  struct AlarmsShown {
    const MeasuringWindow* window = nullptr;
    long long version = -1;
    bool operator==(const AlarmsShown&) const = default;
  };
  AlarmsShown alarmsShown_;  // what the alarm pane shows
  limits::LimitSettings limits_;
  std::vector<std::string> limitsProblems_;
  // The alarms the last run left latched, until a window shows them.
  struct LatchedRun {
    std::int64_t run = 0;
    std::vector<limits::AlarmState> states;
  };
  std::optional<LatchedRun> latchedRun_;
  void ShowLatchedRun();
  QString runPaneShape_;  // the run pane text's digit shape its size was fitted to
  QFrame* crashNotice_ = nullptr;
  QLabel* crashNoticeText_ = nullptr;
  bool quitting_ = false;  // ending without asking
  std::string capturePath_;  // the last capture file chosen
  std::unique_ptr<journal::JournalWriter> journal_;
  std::unique_ptr<journal::MarkQueue> marks_;  // with the journal
  std::unique_ptr<ProgramPublisher> publisher_;  // with the journal; goes before it
  bool publishingWithoutJournalTold_ = false;
  std::vector<Command> commands_;
  QList<QMenu*> frameMenus_;   // menus of the empty frame
  QList<QMenu*> windowMenus_;  // menus of a measuring window
  bool windowMenusShown_ = false;
  QTimer idleTimer_;
  StatesRead statesRead_;  // as at the last RefreshCommandStates()
  std::unique_ptr<QPrinter> printer_;
  ScanRoots scanRoots_;
  QPointer<SerialDevicesDlg> serialDevices_;
  QPointer<PublishDialog> publish_;
  QPointer<LimitsDialog> limitsDialog_;
};

}  // namespace ql
