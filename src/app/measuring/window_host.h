#pragma once
// What a measuring window asks of the program that holds it: the status
// bar's panes, the program's one journal writer, the printer all windows
// share, and the end of the program when the window closes.

#include "app/measuring/qarn_form.h"

class QPrinter;

namespace ql {

namespace journal {
class JournalWriter;
}

class WindowHost : public PaneSink {
 public:
  // Null when the journal is off.
  virtual journal::JournalWriter* RunJournal() const = 0;
  // Kept for the program's life, so page settings carry over.
  virtual QPrinter& Printer() = 0;
  // `window` is about to close with its run going on: returns false when
  // the user keeps it.
  virtual bool WindowMayClose(QWidget& window) = 0;
  // `window` was closed; the program ends with its last window.
  virtual void WindowClosed(QWidget& window) = 0;
};

}  // namespace ql
