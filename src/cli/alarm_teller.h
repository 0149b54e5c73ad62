#pragma once
// log's listener of the limit watch: each raise and clear on stderr, one
// line each; every change into the run's record when there is one. A raise
// runs its command off the tick (--on-alarm's, else the alarm's ...Command
// key) and, with --stop-on-alarm or the alarm's ...Stop key, ends the run.
// What became of each command is a line on stderr and, with its output, an
// event of the run.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "limits/alarm_commands.h"
#include "limits/alarm_record.h"
#include "limits/limit_settings.h"
#include "limits/limit_watch.h"

namespace ql::cli {

class AlarmTeller final : public limits::AlarmListener {
 public:
  struct Actions {
    bool stop_on_alarm = false;
    std::vector<std::string> on_alarm;  // every alarm's command; empty: the section's
  };
  // `record` may be null (the journal is off); `run_id` gives the journal's
  // id of the run, empty when there is none.
  AlarmTeller(limits::AlarmRecord* record, const limits::LimitSettings& settings, Actions actions,
              std::function<std::string()> run_id);

  void AlarmChanged(const limits::AlarmEvent& event) override;

  // On the tick: what became of the commands, told and recorded at the
  // time `clock` gives when there is any.
  void TellCommands(WallClock& clock);
  // The run is about to stop: lets the running commands end (each within
  // its time), tells what became of them at the time `clock` then gives,
  // and the alarms the stop clears are no news on stderr.
  void RunEnding(WallClock& clock);

  // An alarm rose that ends the run.
  bool StopAsked() const { return stop_asked_; }

 private:
  const std::vector<std::string>& CommandOf(limits::AlarmId alarm) const;

  limits::AlarmRecord* record_;
  const limits::LimitSettings settings_;
  const Actions actions_;
  const std::function<std::string()> run_id_;
  // Only when some alarm has a command: its worker wakes while it lives.
  std::unique_ptr<limits::AlarmCommands> commands_;
  bool stop_asked_ = false;
  bool run_ending_ = false;
};

}  // namespace ql::cli
