/*
 * Starts one alarm command with posix_spawnp and tracks it without ever blocking, except in the
 * destructor. Start builds the child's environment and argument pointers, has SpawnSetup give the
 * child a session of its own with its output on a pipe, and hands the pid and the pipe's read end
 * to a new object. Poll then drains the pipe, reaps the process and, once it is reaped, probes
 * whether its group still exists. End escalates from SIGTERM to SIGKILL against the whole group,
 * and the destructor kills and waits for whatever is left.
 */
#include "limits/alarm_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/error_text.h"

extern char** environ;

namespace ql::limits {

namespace {

std::string_view NameOf(std::string_view variable) {
  // A variable with no '=' has find return npos, so its whole text counts as its name.
  return variable.substr(0, variable.find('='));
}

// The program's environment with `variables` in place of their namesakes.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& variables) {
  std::vector<std::string> out;
  // Each entry whose name matches one of `variables` is dropped, and the replacements are appended
  // after the rest: A=1 and QUINTALINE_RUN=old with variables {QUINTALINE_RUN=7} give A=1,
  // QUINTALINE_RUN=7.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& variable : variables) replaced = replaced || NameOf(variable) == name;
    if (!replaced) out.emplace_back(*entry);
  }
  out.insert(out.end(), variables.begin(), variables.end());
  return out;
}

// The pointers point into the buffers of `words`, so `words` must stay alive and unchanged until
// the spawn that uses them; the trailing null ends the list, as exec-style calls need.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn's attributes and file actions, released however Start ends.
struct SpawnSetup {
  posix_spawnattr_t attr{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // A session of its own (so a group to end whole), every signal at its
  // default and none blocked, whatever this program does with them;
  // stdin /dev/null, stdout and stderr into `output`, nothing else open.
  int Prepare(int output) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    int error = posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = posix_spawnattr_setsigmask(&attr, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attr, &all);
    if (error == 0)
      error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // dup2 gives the child stdout and stderr copies without close-on-exec, so they survive the
    // exec, while the pipe2 descriptors themselves, marked O_CLOEXEC, do not.
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    return error;
  }
};

}  // namespace

StatusOr<std::unique_ptr<AlarmCommand>> AlarmCommand::Start(
    const std::vector<std::string>& argv, const std::vector<std::string>& variables) {
  if (argv.empty()) return Status::Invalid("no command");
  int ends[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of any other program this process starts meanwhile.
  if (::pipe2(ends, O_CLOEXEC) != 0) return Status::IoError(ErrorText("pipe", errno));
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // Only the reading end is non-blocking: the command writes as it would
  // to a terminal.
  if (::fcntl(read_end.Get(), F_SETFL, O_NONBLOCK) != 0)
    return Status::IoError(ErrorText("fcntl", errno));
  SpawnSetup setup;
  if (const int error = setup.Prepare(write_end.Get()); error != 0)
    return Status::IoError(ErrorText("posix_spawn", error));
  std::vector<std::string> words = argv;
  std::vector<std::string> environment = EnvironmentWith(variables);
  const std::vector<char*> arg_pointers = Pointers(words);
  const std::vector<char*> env_pointers = Pointers(environment);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, arg_pointers[0], &setup.actions, &setup.attr,
                                 arg_pointers.data(), env_pointers.data());
  if (error != 0) return Status::NotFound(ErrorText(argv[0], error));
  // write_end is dropped when Start returns, so ReadOutput can see the end of the pipe only once
  // the command and every process that inherited its output have closed it.
  return std::unique_ptr<AlarmCommand>(new AlarmCommand(pid, std::move(read_end)));
}

AlarmCommand::AlarmCommand(pid_t pid, UniqueFd output) : pid_(pid), output_(std::move(output)) {}

// Before the reap, the group is killed and the leader waited for, blocking, so no zombie remains.
// After the reap, the group is signalled only if it may still exist and SIGKILL has not been sent
// yet.
AlarmCommand::~AlarmCommand() {
  if (!reaped_) {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return;
  }
  if (!group_gone_ && !kill_sent_) ::kill(-pid_, SIGKILL);
}

void AlarmCommand::Poll() {
  ReadOutput();
  Reap();
  CheckGroup();
}

void AlarmCommand::ReadOutput() {
  char buffer[4096];
  // Reads until the pipe is empty (EAGAIN), so a command that writes a lot does not stall on a
  // full pipe between polls.
  while (output_.Valid()) {
    const ssize_t n = ::read(output_.Get(), buffer, sizeof buffer);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      // With 4000 bytes kept and 200 read, room is 96: those 96 are appended, the other 104 are
      // dropped, and cut_ is set.
      const std::size_t room = kAlarmOutputKept - kept_.size();
      kept_.append(buffer, std::min(room, got));
      cut_ = cut_ || got > room;
      continue;
    }
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0 && errno == EINTR) continue;
    output_.Reset();  // every writer closed it, or it cannot be read
  }
}

void AlarmCommand::Reap() {
  if (reaped_) return;
  int status = 0;
  pid_t got = 0;
  do {
    // With WNOHANG, waitpid returns 0 while the process still runs, so got equals pid_ only once
    // it has ended; EINTR retries the call.
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    reaped_ = true;
    wait_status_ = status;
  }
}

void AlarmCommand::CheckGroup() {
  // While its leader is not reaped the group's id is the leader's.
  if (!reaped_ || group_gone_) return;
  // Signal 0 only tests for the group. ESRCH means no process of it is left; any other failure
  // leaves group_gone_ false, so the check repeats on the next Poll.
  group_gone_ = ::kill(-pid_, 0) != 0 && errno == ESRCH;
}

void AlarmCommand::End(Clock::time_point now, std::chrono::milliseconds grace) {
  if (group_gone_) return;
  // With a grace of 1000 ms and the first call at t, SIGTERM goes at t and SIGKILL at the first
  // later call made at t + 1 s or after.
  if (!term_sent_) {
    ::kill(-pid_, SIGTERM);
    term_sent_ = now;
  } else if (!kill_sent_ && now - *term_sent_ >= grace) {
    ::kill(-pid_, SIGKILL);
    kill_sent_ = true;
  }
}

}  // namespace ql::limits
