#pragma once
// Puts a run's alarms into its record: each raise, clear and
// acknowledgement as a run event with the alarm's words, what became of
// each alarm command with its output, and the limits in
// force at the start of a run and at every change, so a run can be judged
// later against what was set. A recording sink (it hears the run's start
// and sampling changes) and the watch's listener; what it writes goes to
// `record`, the journal's feed. Called on the tick, it never waits.

#include <chrono>

#include "limits/alarm_commands.h"
#include "limits/limit_settings.h"
#include "limits/limit_watch.h"
#include "run/journal_sink.h"

namespace ql::limits {

class AlarmRecord final : public JournalSink, public AlarmListener {
 public:
  AlarmRecord(const LimitSettings& settings, JournalSink& record);

  void BeginRun(const RunInfo& info, WallTime start) override;
  void Record(const JournalSample&) override {}
  void Event(const RunEvent& event) override;
  void AlarmChanged(const AlarmEvent& event) override;

  // What became of an alarm's command, taken from AlarmCommands on the
  // tick at `now`: stored while a run is under way.
  void CommandNews(const AlarmCommandNews& news, WallTime now);

  // The limits changed: stored at once when a run is under way.
  void SetLimits(const LimitSettings& settings, WallTime now);

 private:
  void StoreLimits(WallTime when);

  LimitSettings settings_;
  JournalSink& record_;
  bool running_ = false;
  std::chrono::milliseconds period_{0};
};

}  // namespace ql::limits
