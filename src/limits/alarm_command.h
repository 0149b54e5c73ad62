#pragma once
// One alarm command's process: an argument list (never a shell's command
// line) started with posix_spawnp in a session and process group of its
// own, stdin /dev/null, stdout and stderr into one pipe only this object
// reads, so the command never writes into the program's own output.
//
// Nothing here waits: Poll() reads what the pipe holds and reaps the
// process without blocking. The command is over once its process was
// reaped, its output closed and nothing of its group is left, so a child
// it left in the background keeps it running. End() ends the whole group:
// SIGTERM first, SIGKILL once the grace has passed. An object that goes
// while its group is there kills the group, so none is ever left behind.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/unique_fd.h"

namespace ql::limits {

// How much of a command's output is kept; the rest is read and dropped.
inline constexpr std::size_t kAlarmOutputKept = 4096;

class AlarmCommand {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `argv` with the program's environment and `variables` ("NAME=value",
  // each replacing a variable of that name). Fails when it cannot be
  // started: no such program, not executable, no pipe.
  static StatusOr<std::unique_ptr<AlarmCommand>> Start(const std::vector<std::string>& argv,
                                                        const std::vector<std::string>& variables);
  ~AlarmCommand();
  AlarmCommand(const AlarmCommand&) = delete;
  AlarmCommand& operator=(const AlarmCommand&) = delete;

  // Takes what the command wrote and its end, if it came; never waits.
  void Poll();
  // Its process was reaped, its output closed and its group is empty, or
  // was sent SIGKILL: then what is left of it are orphans dead or dying,
  // which whoever reaps orphans may take a while to reap.
  bool Over() const { return reaped_ && !output_.Valid() && (group_gone_ || kill_sent_); }
  // Ends the group: SIGTERM the first time, SIGKILL once `grace` has
  // passed since then.
  void End(Clock::time_point now, std::chrono::milliseconds grace);
  // End() was called: the command did not end by itself.
  bool Ended() const { return term_sent_.has_value(); }

  Clock::time_point Started() const { return started_; }
  // waitpid's status of the process; only once it was reaped.
  int WaitStatus() const { return wait_status_; }
  // The first kAlarmOutputKept bytes it wrote, and whether there were more.
  const std::string& Output() const { return kept_; }
  bool Cut() const { return cut_; }

 private:
  AlarmCommand(pid_t pid, UniqueFd output);
  void ReadOutput();
  void Reap();
  void CheckGroup();

  const pid_t pid_;  // also its group's id
  UniqueFd output_;  // the pipe's read end, non-blocking; closed at its end
  const Clock::time_point started_ = Clock::now();
  bool reaped_ = false;
  int wait_status_ = 0;
  // Once the group is gone its id may name another group: it is never
  // signalled again.
  bool group_gone_ = false;
  std::optional<Clock::time_point> term_sent_;
  bool kill_sent_ = false;
  std::string kept_;
  bool cut_ = false;
};

}  // namespace ql::limits
