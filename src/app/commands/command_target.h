#pragma once
// What the commands of the table act on, as they see it: the shell and the
// measuring window in front. The shell and the measuring window implement
// these; the table knows neither class.

#include <QString>

namespace ql {

struct CommandState {
  bool enabled = true;
  bool checked = false;
};

// A measuring window.
class CommandWindow {
 public:
  virtual ~CommandWindow() = default;
  // A command of the window's view (run/ids.h), as its menu item gives it.
  virtual void ViewCommand(int id) = 0;
  // The view's state of command `id`.
  virtual CommandState ViewCommandState(int id) const = 0;
  virtual void Print() = 0;
  virtual void PrintPreview() = 0;
  // Tools > Export CSV: the list of readings as CSV.
  virtual void ExportListCsv() = 0;
  // Returns true iff the list of readings holds a line.
  virtual bool HasLines() const = 0;
  // Returns true iff a run goes on (paused or not).
  virtual bool Running() const = 0;
};

// The shell: the main frame with its menus, toolbar and status bar. What
// acts on a window acts on the one in front.
class CommandShell {
 public:
  virtual ~CommandShell() = default;
  // The measuring window in front, or nullptr when there is none.
  virtual CommandWindow* FrontWindow() = 0;
  // File New; nullptr when the window could not be made.
  virtual CommandWindow* NewWindow() = 0;
  virtual void Exit() = 0;
  virtual void About() = 0;
  virtual void PrintSetup() = 0;
  // The help page at `topic` (empty: its top).
  virtual void OpenHelp(const QString& topic) = 0;
  virtual void ToggleToolBar() = 0;
  virtual bool ToolBarShown() const = 0;
  virtual void ToggleStatusBar() = 0;
  virtual bool StatusBarShown() const = 0;
  // Tools.
  virtual void ShowJournal() = 0;
  // Asks for a text and adds it to the front window's run as a mark of
  // this moment, without waiting for the journal.
  virtual void MarkRun() = 0;
  // A window of its own drawing the front window's run while it records,
  // else the journal's newest run.
  virtual void ShowHistory() = 0;
  // The settings of publishing readings to a broker.
  virtual void ShowPublish() = 0;
  // The limits and alarms of section [Limits]; OK applies them at once.
  virtual void ShowLimits() = 0;
  virtual void ShowSerialDevices() = 0;
  virtual void ShowLinkStatus() = 0;
  // Starts a capture of the front window's raw bytes, or ends the one going on.
  virtual void ToggleCapture() = 0;
  virtual bool Capturing() const = 0;
};

}  // namespace ql
