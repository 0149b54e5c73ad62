#pragma once
// Runs the alarms' commands, off the tick. The tick hands a raise to
// Raised(), which only queues it (a refused push is told once); a worker
// (a WorkQueue) starts the command and, on its wake-ups every
// kAlarmCommandPoll, reads its output and reaps it. Per alarm one command
// at a time: a raise while the alarm's command still runs is told once and
// starts nothing. A command that cannot be started is told once per alarm
// until one starts again. A command still running its time limit (10 s)
// after it started is ended with its whole process group.
//
// What happened comes back through TakeNews(), which a face polls on its
// tick: each command's end (or why none ran) with the alarm's words and the
// output it wrote. Nothing here prints. Finish() lets the running commands
// end within their time and ends the rest; so does the destructor.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/work_queue.h"
#include "limits/alarm_command.h"
#include "limits/limit_watch.h"

namespace ql::limits {

inline constexpr std::chrono::seconds kAlarmCommandTime{10};
// How long a group has after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kAlarmCommandGrace{1000};
// How often the worker reads and reaps the commands that run.
inline constexpr std::chrono::milliseconds kAlarmCommandPoll{50};

// One thing to tell of an alarm's command, UTF-8.
struct AlarmCommandNews {
  std::string alarm;   // "DCV above 12.8 V"
  std::string how;     // "exit status 0", "killed by signal 9 (SIGKILL)", "ended after 10 s",
                       // "could not be started: notify: No such file or directory"
  std::string output;  // what it wrote, the end of a line trimmed; " (cut)" after a cut
  bool failed = false;  // anything but exit status 0

  // "DCV above 12.8 V: exit status 0"
  std::string Text() const { return alarm + ": " + how; }
  // With its output, as the run's journal keeps it: "DCV above 12.8 V: exit status 0: done"
  std::string Detail() const { return output.empty() ? Text() : Text() + ": " + output; }
};

class AlarmCommands {
 public:
  struct Options {
    std::chrono::milliseconds time_limit = kAlarmCommandTime;
    std::chrono::milliseconds grace = kAlarmCommandGrace;
  };

  AlarmCommands() : AlarmCommands(Options{}) {}
  explicit AlarmCommands(Options options);
  ~AlarmCommands();
  AlarmCommands(const AlarmCommands&) = delete;
  AlarmCommands& operator=(const AlarmCommands&) = delete;

  // On the tick: a raise of `event.alarm` starts `command` (an argument
  // list) with the alarm's variables (alarm_environment.h); `run` is the
  // journal's id of the run, empty when there is none. Other changes and
  // an empty command start nothing. Never waits.
  void Raised(const AlarmEvent& event, const std::vector<std::string>& command,
              std::string_view run);

  // What happened since the last call, oldest first; takes the lock only
  // to swap.
  std::vector<AlarmCommandNews> TakeNews();

  // Waits for the running commands, each up to its time limit, and ends
  // what is left; later raises start nothing. Their news stay for
  // TakeNews().
  void Finish();

 private:
  struct Request {
    AlarmId alarm;
    std::string words;
    std::vector<std::string> command;
    std::vector<std::string> variables;
  };
  struct Running {
    AlarmId alarm;
    std::string words;
    std::unique_ptr<AlarmCommand> process;
    bool busy_told = false;  // a raise while it ran was told
  };

  void Work(std::vector<Request>& batch, bool last);
  void StartOne(Request& request);
  void PollAll();
  AlarmCommandNews Outcome(const Running& running) const;
  void Tell(AlarmCommandNews news);

  const Options options_;
  // The worker's own: the commands that run, the alarms whose command
  // could not be started.
  std::vector<Running> running_;
  std::vector<AlarmId> unstartable_;

  std::mutex news_mutex_;
  std::vector<AlarmCommandNews> news_;

  bool refusal_told_ = false;  // the tick's own
  bool finished_ = false;
  // Last: it stops, and its job ends, before the members it uses go.
  WorkQueue<Request> queue_;
};

}  // namespace ql::limits
