#pragma once
// log's listener of the limit watch: each raise and clear on stderr, one
// line each; every change into the run's record when there is one; and, with
// --stop-on-alarm, the first raise ends the run.

#include <string>

#include "limits/alarm_record.h"
#include "limits/limit_watch.h"

namespace ql::cli {

class AlarmTeller final : public limits::AlarmListener {
 public:
  // `record` may be null (the journal is off).
  AlarmTeller(limits::AlarmRecord* record, bool stop_on_alarm)
      : record_(record), stop_on_alarm_(stop_on_alarm) {}

  void AlarmChanged(const limits::AlarmEvent& event) override;

  // An alarm rose and --stop-on-alarm was given.
  bool StopAsked() const { return stop_asked_; }
  // The run is about to stop: the alarms it clears are not news on stderr.
  void RunEnding() { run_ending_ = true; }

 private:
  limits::AlarmRecord* record_;
  bool stop_on_alarm_;
  bool stop_asked_ = false;
  bool run_ending_ = false;
};

}  // namespace ql::cli
