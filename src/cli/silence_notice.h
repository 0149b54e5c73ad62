#pragma once
// Tells a user at a terminal that the meter says nothing: a wrong port, a
// meter switched off or its PC output not enabled look alike from here, a run
// that never records. A recording sink after the journal: it hears the view's
// "meter silent" and "meter heard again" events, so stderr, the journal and
// the window's indicator follow one rule (link/meter_silence.h).

#include <string>
#include <utility>

#include "run/journal_sink.h"

namespace ql::cli {

class SilenceNotice : public JournalSink {
 public:
  explicit SilenceNotice(std::string device) : m_device(std::move(device)) {}

  void BeginRun(const RunInfo&, WallTime) override {}
  void Record(const JournalSample&) override {}
  // Prints on stderr once when the meter falls silent, and once when frames
  // come again.
  void Event(const RunEvent& event) override;

 private:
  std::string m_device;
};

}  // namespace ql::cli
