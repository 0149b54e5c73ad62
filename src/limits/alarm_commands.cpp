/*
 * Runs each raised alarm's command on a WorkQueue worker and reports what became of it. On the
 * tick, Raised turns a raise into a Request holding the alarm's words and environment and pushes
 * it. The worker's Work starts each request through StartOne, then polls every running
 * AlarmCommand, ending those past the time limit and turning each finished one into news. News
 * goes into a list guarded by news_mutex_, which TakeNews swaps out; only the worker touches
 * running_ and unstartable_.
 */
#include "limits/alarm_commands.h"

#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <thread>
#include <utility>

#include "base/latin1.h"
#include "base/utf8.h"
#include "limits/alarm_environment.h"
#include "limits/alarm_text.h"

namespace ql::limits {

namespace {

// A queue this long holds every alarm's raise many times over.
constexpr std::size_t kQueueCapacity = 64;

// "10", "0.5": seconds as a person reads them.
std::string SecondsText(std::chrono::milliseconds time) {
  char text[32];
  // duration<double> turns milliseconds into seconds and to_chars writes the shortest form: 10000
  // ms gives "10", 500 ms gives "0.5".
  const auto [end, ec] = std::to_chars(text, text + sizeof text, std::chrono::duration<double>(time).count());
  return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string SignalText(int number) {
  std::string text = "killed by signal " + std::to_string(number);
  // For 9 this gives "killed by signal 9 (SIGKILL)"; a number with no known name leaves out the
  // parenthesis.
  if (const char* name = sigabbrev_np(number)) text += std::string(" (SIG") + name + ")";
  return text;
}

// What a command wrote as UTF-8 (bytes that are none taken as Latin-1),
// without the line end at its end; a cut one says so.
std::string OutputText(std::string bytes, bool cut) {
  if (cut) {
    // The cut may fall inside a character.
    for (int i = 0; i < 3 && !bytes.empty() && !IsUtf8(bytes) &&
                    IsUtf8Continuation(static_cast<unsigned char>(bytes.back()));
         ++i) {
      bytes.pop_back();
    }
    if (!bytes.empty() && !IsUtf8(bytes) && static_cast<unsigned char>(bytes.back()) >= 0xC0)
      bytes.pop_back();
  }
  // Bytes that are still not valid UTF-8 are converted as Latin-1, one character per byte.
  std::string text = IsUtf8(bytes) ? std::move(bytes) : Latin1ToUtf8(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (cut) text += " (cut)";
  return text;
}

}  // namespace

AlarmCommands::AlarmCommands(Options options)
    : options_(options),
      queue_(kQueueCapacity, kAlarmCommandPoll,
             [this](std::vector<Request>& batch, bool last) { Work(batch, last); }) {
  // The queue starts here, in the constructor body, after every member its job uses has been
  // built.
  queue_.Start();
}

AlarmCommands::~AlarmCommands() { Finish(); }

void AlarmCommands::Raised(const AlarmEvent& event, const std::vector<std::string>& command,
                           std::string_view run) {
  if (event.change != AlarmChange::kRaised || command.empty() || finished_) return;
  std::string words = Latin1ToUtf8(AlarmName(event));
  // A successful push clears refusal_told_, so refusals in a row are told once, and a refusal
  // after an accepted raise is told again.
  if (queue_.Push(Request{event.alarm, words, command, AlarmEnvironment(event, run)})) {
    refusal_told_ = false;
    return;
  }
  if (std::exchange(refusal_told_, true)) return;
  Tell({std::move(words), "not started: too many alarm commands wait to start", {}, true});
}

std::vector<AlarmCommandNews> AlarmCommands::TakeNews() {
  std::vector<AlarmCommandNews> news;
  std::lock_guard lock(news_mutex_);
  news.swap(news_);
  return news;
}

void AlarmCommands::Finish() {
  finished_ = true;
  queue_.Stop();
}

void AlarmCommands::Tell(AlarmCommandNews news) {
  std::lock_guard lock(news_mutex_);
  news_.push_back(std::move(news));
}

void AlarmCommands::Work(std::vector<Request>& batch, bool last) {
  for (Request& request : batch) StartOne(request);
  PollAll();
  if (!last) return;
  // The end of the program: each command gets the rest of its time.
  while (!running_.empty()) {
    // Each pass also applies the time limit, so a command that does not end by itself is sent
    // SIGTERM and then SIGKILL.
    std::this_thread::sleep_for(kAlarmCommandPoll);
    PollAll();
  }
}

void AlarmCommands::StartOne(Request& request) {
  const auto same = [&](AlarmId alarm) { return alarm == request.alarm; };
  const auto running = std::find_if(running_.begin(), running_.end(),
                                    [&](const Running& r) { return same(r.alarm); });
  if (running != running_.end()) {
    // busy_told belongs to the running command, so each command tells of a repeated raise at most
    // once, and the next command for that alarm starts fresh.
    if (!std::exchange(running->busy_told, true))
      Tell({request.words, "still running; not started again", {}, true});
    return;
  }
  // A start is tried on every raise, even for an alarm in unstartable_. That list only keeps the
  // failure from being told again, and a success removes the alarm from it.
  StatusOr<std::unique_ptr<AlarmCommand>> started =
      AlarmCommand::Start(request.command, request.variables);
  const auto unstartable = std::find_if(unstartable_.begin(), unstartable_.end(), same);
  if (!started.ok()) {
    if (unstartable != unstartable_.end()) return;
    unstartable_.push_back(request.alarm);
    Tell({request.words, "could not be started: " + started.status().reason(), {}, true});
    return;
  }
  if (unstartable != unstartable_.end()) unstartable_.erase(unstartable);
  running_.push_back({request.alarm, std::move(request.words), std::move(*started), false});
}

void AlarmCommands::PollAll() {
  // now is read once, so every command in one pass is measured against the same time.
  const AlarmCommand::Clock::time_point now = AlarmCommand::Clock::now();
  for (auto it = running_.begin(); it != running_.end();) {
    AlarmCommand& process = *it->process;
    process.Poll();
    if (process.Over()) {
      Tell(Outcome(*it));
      // erase returns the next element, so the loop goes on without skipping one.
      it = running_.erase(it);
      continue;
    }
    if (now - process.Started() >= options_.time_limit) process.End(now, options_.grace);
    ++it;
  }
}

AlarmCommandNews AlarmCommands::Outcome(const Running& running) const {
  const AlarmCommand& process = *running.process;
  AlarmCommandNews news{running.words, {}, OutputText(process.Output(), process.Cut()), true};
  const int status = process.WaitStatus();
  // Ended is checked first, so a command stopped at its time limit reports "ended after 10 s"
  // whatever its wait status, and failed stays true as initialised; exit status 0 is the only case
  // that clears it.
  if (process.Ended()) {
    news.how = "ended after " + SecondsText(options_.time_limit) + " s";
  } else if (WIFEXITED(status)) {
    news.how = "exit status " + std::to_string(WEXITSTATUS(status));
    news.failed = WEXITSTATUS(status) != 0;
  } else {
    news.how = SignalText(WTERMSIG(status));
  }
  return news;
}

}  // namespace ql::limits
