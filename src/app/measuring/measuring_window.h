#pragma once
// A measuring window: the form inside an MDI child window, with its own
// view, meter link, serial line, copy of the settings and writer of the run
// journal. The command table reaches it as a CommandWindow: the view's
// commands go to the view; Print and Print Preview are carried out here,
// through the one print path of print_job.h, and so is CSV export. What
// else looks at the view (the link status window, a capture) is handed in
// as a watcher and goes before the view. Closing a measuring window stops
// its run and tells the host, which ends the program.

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>
#include <string>

#include "app/commands/command_target.h"
#include "app/dialogs/dialogs.h"
#include "link/posix_serial_line.h"
#include "qtsupport/settings_store.h"
#include "run/journal_sink.h"
#include "run/qarn_view.h"
#include "run/reading_list.h"

class QPrinter;

namespace ql {

class Dialogs;
class QarnForm;
class WindowHost;
namespace journal {
class JournalFeed;
}

class MeasuringWindow : public QMdiSubWindow, public CommandWindow {
  Q_OBJECT
 public:
  // `host` and `dialogs` must outlive the window.
  MeasuringWindow(WindowHost& host, Dialogs& dialogs, const QString& settingsPath);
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

  CQarnView& View() { return *view_; }
  QarnForm& Form() { return *form_; }
  // The device paths of COM1 .. COM4 as this window's settings map them.
  QStringList PortDevices() const;
  // The device path a port name ("COM2") maps to in this window's settings.
  std::string DevicePath(const std::string& portName) const { return devices_(portName); }
  // Stores `path` as the device of `portName` (section "COMM"). Returns false
  // when the settings file could not be written.
  Status StorePortDevice(const std::string& portName, const std::string& path);
  QString SettingsPath() const { return store_.Path(); }

  // `watcher` looks at this window's view; the window deletes it before
  // the view goes (unless it went before).
  void AddViewWatcher(QObject* watcher);

  // The journal dialog's way in: whether the list may be replaced now, and
  // the lines of a recorded part shown in it.
  bool CanLoadLines() const;
  void LoadLines(ReadingList lines);

 signals:
  // The view's timer tick has been handled.
  void ticked();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A print job that failed to reach the printer.
  void PrintFailed(const QPrinter& printer);
  // Hands the view its recording sinks: a feed of the program's journal
  // writer, when the journal is on.
  void OpenRecording();
  // Tells of the stored settings the view could not use.
  void ReportSettingsProblems();

  WindowHost& host_;
  Dialogs& dialogs_;
  SettingsStore store_;
  DeviceMap devices_;
  PosixSerialLine line_;
  SystemWallClock clock_;
  std::unique_ptr<journal::JournalFeed> journal_;  // none when the journal is off
  QarnForm* form_ = nullptr;                       // owned by the window's widget tree
  std::unique_ptr<CQarnView> view_;
  QList<QPointer<QObject>> watchers_;
  CsvExportChoice csvChoice_;
  std::string csvPath_;
};

}  // namespace ql
