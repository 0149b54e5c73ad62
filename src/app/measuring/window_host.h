#pragma once
// What a measuring window asks of the program that holds it: the status
// bar's panes, the program's one journal writer and publisher, the printer
// all windows share, the limits in force, and the end of the program when
// the window closes.

#include <cstdint>
#include <string>
#include <vector>

#include "app/measuring/qarn_form.h"
#include "limits/limit_settings.h"
#include "run/journal_sink.h"

class QPrinter;

namespace ql {

namespace journal {
class JournalWriter;
}

class WindowHost : public PaneSink {
 public:
  // Null when the journal is off.
  virtual journal::JournalWriter* RunJournal() const = 0;
  // The recording sink that publishes the runs to a broker, after the
  // journal; null when the journal is off.
  virtual JournalSink* RunPublisher() = 0;
  // A new run is about to start on port `portName` ("COM2"): the publisher
  // follows section [Publish] as it now stands.
  virtual void NewRunStarting(const std::string& portName) = 0;
  // The limits in force for every window's runs (section [Limits]).
  virtual const limits::LimitSettings& Limits() const = 0;
  // The bad entries of section [Limits] read at the start, each once: the
  // first window to ask tells them.
  virtual std::vector<std::string> TakeLimitsProblems() = 0;
  // Adds `event` to run `run`, which no program records now (the
  // acknowledgement of an alarm it left latched), off the GUI thread; false
  // when it cannot be queued.
  virtual bool StoreLateEvent(std::int64_t run, const RunEvent& event) = 0;
  // Kept for the program's life, so page settings carry over.
  virtual QPrinter& Printer() = 0;
  // `window` is about to close with its run going on: returns false when
  // the user keeps it.
  virtual bool WindowMayClose(QWidget& window) = 0;
  // `window` was closed; the program ends with its last window.
  virtual void WindowClosed(QWidget& window) = 0;
};

}  // namespace ql
