#pragma once
// Every command of the desktop program, once: its menu text (mnemonic and
// the shortcut it shows), shortcut, status tip, place in the menus,
// toolbar button, the rule that enables and checks it, and its handler.
// The shell builds its actions, menus and toolbar from the rows and runs
// the enable pass over them; the GUI tests walk them.
//
// A command with two menu texts (one in each menu bar) has a row for each.

#include <QString>

#include <optional>
#include <span>

#include "app/commands/command_target.h"
#include "app/commands/toolbar_icons.h"

namespace ql {

// The menu bars a row appears in: the empty frame's and a measuring
// window's. A row in none is reached by its shortcut alone.
enum MenuBars : unsigned { kNoMenuBar = 0, kFrameMenuBar = 1, kWindowMenuBar = 2 };

struct MenuPlace {
  unsigned bars = kNoMenuBar;
  const char* menu = "";         // the top-level menu's title
  const char* submenu = "";      // a pop-up of that menu; empty: none
  bool separatorBefore = false;  // in every bar it appears in
};

struct ToolButton {
  ToolbarImage image;
  const char* tip;
  bool separatorBefore = false;
};

struct CommandRow {
  int id;
  QString text;
  const char* keys;  // the shortcut; empty: none
  const char* tip;   // the status bar's text while the item is chosen
  MenuPlace place;
  std::optional<ToolButton> button;
  bool checkable;
  CommandState (*state)(CommandShell& shell, int id);
  void (*run)(CommandShell& shell, int id);
};

// In the order of the menus, which is the order of the items in each menu,
// of the menus in each bar and of the toolbar's buttons.
std::span<const CommandRow> CommandTable();
// The first row of `id`, or nullptr.
const CommandRow* FindCommand(int id);

}  // namespace ql
