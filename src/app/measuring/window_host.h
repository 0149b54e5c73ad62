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
  // The window was closed.
  virtual void WindowClosed() = 0;
};

}  // namespace ql
