/*
 * Builds the one table of the desktop program's commands and looks commands up in it by id. Each
 * row ties an id to its menu text, shortcut, status tip, menu place, optional toolbar button and
 * check-mark flag, and to two functions: a rule that gives the enabled and checked state, and a
 * handler that carries the command out. Both functions get the CommandShell and the id. Most of
 * them act on the shell's front window, and the view's commands pass through to that window's
 * ViewCommandState and ViewCommand. The table is made on the first call to CommandTable and kept
 * for the rest of the program.
 */
#include "app/commands/command_table.h"

#include <vector>

#include "app/commands/command_ids.h"
#include "run/ids.h"
#include "run/settings_tables.h"

namespace ql {
namespace {

// The rules that enable and check a command.

CommandState Always(CommandShell&, int) { return {}; }
// Disabled and unchecked; only the Recent File row uses this rule, so its handler, Nothing, is
// never reached from an enabled item.
CommandState Never(CommandShell&, int) { return {false, false}; }
CommandState WithWindow(CommandShell& shell, int) { return {shell.FrontWindow() != nullptr}; }
// The view's own rule; without a window only File Open, which makes one.
CommandState ViewRule(CommandShell& shell, int id) {
  if (const CommandWindow* window = shell.FrontWindow()) return window->ViewCommandState(id);
  // With no window open, File Open is the only view command that is enabled, because its handler
  // makes the window; every other view command is disabled and unchecked.
  return {id == cmd::kFileOpen, false};
}
CommandState WithLines(CommandShell& shell, int) {
  const CommandWindow* window = shell.FrontWindow();
  return {window != nullptr && window->HasLines()};
}
// Always enabled; the check mark follows the shell's own toolbar flag, not any window's state.
CommandState ToolBarRule(CommandShell& shell, int) { return {true, shell.ToolBarShown()}; }
CommandState StatusBarRule(CommandShell& shell, int) { return {true, shell.StatusBarShown()}; }
// While the window's run records or is paused.
CommandState WhileRunning(CommandShell& shell, int) {
  const CommandWindow* window = shell.FrontWindow();
  return {window != nullptr && window->Running()};
}
// While a run goes on; checked while capturing, when it ends the capture.
CommandState CaptureRule(CommandShell& shell, int) {
  const CommandWindow* window = shell.FrontWindow();
  // The check mark needs both a window and a capture under way: with no window, Capturing() alone
  // gives {false, false}.
  const bool checked = window != nullptr && shell.Capturing();
  // With a window, capturing and no run going on, the result is {true, true}, so a capture can
  // still be switched off after its run has stopped; with no capture and a running window, it is
  // {true, false}.
  return {checked || (window != nullptr && window->Running()), checked};
}

// The handlers.

void InWindow(CommandShell& shell, int id) {
  // Does nothing when no window is in front, so a handler that slips past its rule cannot reach a
  // null window.
  if (CommandWindow* window = shell.FrontWindow()) window->ViewCommand(id);
}
// The empty frame opens a file into a new measuring window.
void Open(CommandShell& shell, int id) {
  // If NewWindow gives no window, the command is dropped; otherwise the new window handles the
  // open itself.
  CommandWindow* window = shell.FrontWindow();
  if (!window) window = shell.NewWindow();
  if (window) window->ViewCommand(id);
}
void New(CommandShell& shell, int) { shell.NewWindow(); }
void Print(CommandShell& shell, int) {
  if (CommandWindow* window = shell.FrontWindow()) window->Print();
}
void PrintPreview(CommandShell& shell, int) {
  if (CommandWindow* window = shell.FrontWindow()) window->PrintPreview();
}
void PrintSetup(CommandShell& shell, int) { shell.PrintSetup(); }
void Nothing(CommandShell&, int) {}
void Exit(CommandShell& shell, int) { shell.Exit(); }
void ToggleToolBar(CommandShell& shell, int) { shell.ToggleToolBar(); }
void ToggleStatusBar(CommandShell& shell, int) { shell.ToggleStatusBar(); }
void Journal(CommandShell& shell, int) { shell.ShowJournal(); }
void ExportCsv(CommandShell& shell, int) {
  if (CommandWindow* window = shell.FrontWindow()) window->ExportListCsv();
}
void Mark(CommandShell& shell, int) { shell.MarkRun(); }
void History(CommandShell& shell, int) { shell.ShowHistory(); }
void Publish(CommandShell& shell, int) { shell.ShowPublish(); }
void Limits(CommandShell& shell, int) { shell.ShowLimits(); }
void SerialDevices(CommandShell& shell, int) { shell.ShowSerialDevices(); }
void LinkStatus(CommandShell& shell, int) { shell.ShowLinkStatus(); }
void Capture(CommandShell& shell, int) { shell.ToggleCapture(); }
void Help(CommandShell& shell, int) { shell.OpenHelp({}); }
void UsingHelp(CommandShell& shell, int) { shell.OpenHelp(QStringLiteral("using-help")); }
void About(CommandShell& shell, int) { shell.About(); }

// Both menu-bar flags ORed together, so a row with this place shows in the frame's menu bar and in
// a measuring window's.
constexpr unsigned kBoth = kFrameMenuBar | kWindowMenuBar;

// Each row: id, menu text, shortcut, status tip; then its place in the
// menus, toolbar button, whether it has a check mark, rule and handler.
// clang-format off
std::vector<CommandRow> MakeTable() {
  // Menu texts are Latin-1 literals; the part after the tab shows the shortcut beside the item.
  const auto text = [](const char* latin1) { return QString::fromLatin1(latin1); };
  // Shared places for rows that appear only in a measuring window's menus.
  const MenuPlace file{kWindowMenuBar, "&File"};
  const MenuPlace run{kWindowMenuBar, "&Run"};
  const MenuPlace view{kWindowMenuBar, "&View"};
  const MenuPlace tools{kWindowMenuBar, "&Tools"};
  std::vector<CommandRow> rows{
      {cmd::kFileNew, text("&New\tCtrl+N"), "Ctrl+N", "Open another measuring window",
       {kFrameMenuBar, "&File"}, {}, false, Always, New},
      {cmd::kFileOpen, text("&Open...\tCtrl+O"), "Ctrl+O", "Open a data file",
       {kBoth, "&File"}, ToolButton{ToolbarImage::kOpen, "Open"}, false, ViewRule, Open},
      {cmd::kFileSave, text("&Save\tCtrl+S"), "Ctrl+S", "Save the readings of the run",
       file, ToolButton{ToolbarImage::kSave, "Save"}, false, ViewRule, InWindow},
      {cmd::kPrint, text("&Print...\tCtrl+P"), "Ctrl+P", "Print a report of the readings",
       {kWindowMenuBar, "&File", "", true}, ToolButton{ToolbarImage::kPrint, "Print", true}, false,
       WithWindow, Print},
      {cmd::kPrintPreview, text("Print Pre&view"), "", "Show the printed report on screen",
       file, {}, false, WithWindow, PrintPreview},
      {cmd::kPrintSetup, text("P&rint Setup..."), "", "Choose the printer and the page",
       {kBoth, "&File"}, {}, false, Always, PrintSetup},
      {frame_cmd::kRecentFile1, text("Recent File"), "", "Open a recently used file",
       {kFrameMenuBar, "&File", "", true}, {}, false, Never, Nothing},
      {cmd::kExit, text("E&xit"), "", "Quit Quintaline",
       {kBoth, "&File", "", true}, {}, false, Always, Exit},
      {cmd::kRunStart, text("&Start"), "", "Start a run, or resume a paused one",
       run, ToolButton{ToolbarImage::kStart, "Start", true}, false, ViewRule, InWindow},
      {cmd::kRunStop, text("Sto&p"), "", "Stop the run and close the port",
       run, ToolButton{ToolbarImage::kStop, "Stop"}, false, ViewRule, InWindow},
      {cmd::kRunPause, text("Pa&use"), "", "Pause recording; the port stays open",
       run, ToolButton{ToolbarImage::kPause, "Pause"}, false, ViewRule, InWindow},
      {cmd::kViewBar, text("&Bar"), "", "Show the readings as a bar graph",
       view, {}, false, ViewRule, InWindow},
      {cmd::kViewLine, text("&Line"), "", "Show the readings as a line graph",
       view, {}, false, ViewRule, InWindow},
      {cmd::kViewText, text("&Text"), "", "Show the current reading on the meter panel",
       view, {}, false, ViewRule, InWindow},
      {frame_cmd::kViewToolbar, text("&Toolbar"), "", "Show or hide the toolbar",
       {kFrameMenuBar, "&View"}, {}, true, ToolBarRule, ToggleToolBar},
      {frame_cmd::kViewStatusBar, text("&Status Bar"), "", "Show or hide the status bar",
       {kFrameMenuBar, "&View"}, {}, true, StatusBarRule, ToggleStatusBar},
  };
  // One check-marked row for each dB reference choice, with ids counted up from kDbRefFirst: the
  // third choice gets kDbRefFirst + 2. The view decides which one is checked.
  for (std::size_t i = 0; i < kDbChoices.size(); ++i) {
    rows.push_back({cmd::kDbRefFirst + static_cast<int>(i), text(kDbChoices[i].text), "",
                    "Reference impedance of the dB readings",
                    {kWindowMenuBar, "&Setup", "&dB"}, {}, true, ViewRule, InWindow});
  }
  for (const SamplingChoice& s : kSamplingChoices) {
    // Each sampling choice brings its own command id; its text is trimmed of surrounding blanks
    // before it becomes the menu text.
    rows.push_back({s.command, text(s.text).trimmed(), "", "Time between two recorded samples",
                    {kWindowMenuBar, "&Setup", "Sampling &Time"}, {}, true, ViewRule, InWindow});
  }
  // These rows go after the generated dB and sampling rows, so the table's order is: fixed rows,
  // dB choices, sampling times, then these. Help Index and About each appear twice, once per menu
  // bar, under the same id.
  const CommandRow rest[] = {
      {cmd::kSetupComPort, text("Com  &Port"), "", "Choose the serial port of the meter",
       {kWindowMenuBar, "&Setup", "", true}, {}, false, ViewRule, InWindow},
      {frame_cmd::kToolsJournal, text("&Journal..."), "",
       "The runs the journal keeps: load one into the list, export or delete it",
       tools, {}, false, Always, Journal},
      {frame_cmd::kToolsExportCsv, text("&Export CSV..."), "",
       "Write the list of readings as CSV for a spreadsheet",
       tools, {}, false, WithLines, ExportCsv},
      {frame_cmd::kToolsMark, text("&Mark...\tCtrl+M"), "Ctrl+M",
       "Note in the journal what happened at this moment of the run",
       tools, {}, false, WhileRunning, Mark},
      {frame_cmd::kToolsHistory, text("&History..."), "",
       "The whole run on a time axis, to zoom from days down to single samples",
       tools, {}, false, Always, History},
      {frame_cmd::kToolsPublish, text("&Publish..."), "",
       "Send every recorded reading to an MQTT broker: where, and how to log in",
       tools, {}, false, Always, Publish},
      {frame_cmd::kSerialDevices, text("Serial &Devices..."), "",
       "The serial devices, the port names they have, and which one the meter is on",
       {kWindowMenuBar, "&Tools", "", true}, {}, false, Always, SerialDevices},
      {frame_cmd::kLinkStatus, text("&Link Status..."), "",
       "What the meter link received and dropped, and the modem lines",
       tools, {}, false, WithWindow, LinkStatus},
      {frame_cmd::kCaptureRaw, text("&Capture Raw Bytes..."), "",
       "Keep every byte the meter sends, with its time, in a file to replay",
       tools, {}, true, CaptureRule, Capture},
      {frame_cmd::kToolsLimits, text("L&imits..."), "",
       "Low and high limits per quantity, and what an alarm does: sound, stop the run",
       tools, {}, false, Always, Limits},
      {cmd::kHelpIndex, text("&Index"), "", "Open the Quintaline help",
       {kFrameMenuBar, "&Help"}, {}, false, Always, Help},
      {cmd::kHelpIndex, text("&Read Me"), "", "Open the Quintaline help",
       {kWindowMenuBar, "&Help"}, {}, false, Always, Help},
      {cmd::kHelpUsing, text("&Using Help"), "", "How to find your way in the help",
       {kBoth, "&Help"}, {}, false, Always, UsingHelp},
      {cmd::kAbout, text("&About..."), "", "Program name and version",
       {kFrameMenuBar, "&Help", "", true}, {}, false, Always, About},
      {cmd::kAbout, text("&About ..."), "", "Program name and version",
       {kWindowMenuBar, "&Help", "", true}, {}, false, Always, About},
      {frame_cmd::kHelp, text("Help"), "F1", "Open the Quintaline help",
       {}, {}, false, Always, Help},
      {frame_cmd::kContextHelp, text("Help on..."), "Shift+F1", "Open the Quintaline help",
       {}, {}, false, Always, Help},
  };
  // Copies the array's rows onto the end of the vector, after the generated rows.
  rows.insert(rows.end(), std::begin(rest), std::end(rest));
  return rows;
}
// clang-format on

}  // namespace

std::span<const CommandRow> CommandTable() {
  // A function-local static, built once even if the first calls come from several threads; the
  // returned span stays valid for the rest of the program.
  static const std::vector<CommandRow> rows = MakeTable();
  return rows;
}

// A linear scan that returns the first row with the id, or null when no row has it. For ids listed
// twice, such as kHelpIndex and kAbout, the match is always the earlier row: the "&Index" row and
// the frame menu bar's About.
const CommandRow* FindCommand(int id) {
  for (const CommandRow& row : CommandTable()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace ql
