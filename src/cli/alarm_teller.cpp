/*
 * Takes the log run's alarm changes and commands' outcomes to the record, when there is one, and
 * to stderr. AlarmChanged records every change, prints all but acknowledgements until the run
 * ends, and only raises start a command or ask for a stop. TellCommands drains finished commands'
 * news; RunEnding calls Finish on the commands, tells what is left, then quiets AlarmChanged.
 */
#include "cli/alarm_teller.h"

#include <utility>

#include "base/latin1.h"
#include "cli/output.h"
#include "limits/alarm_text.h"

namespace ql::cli {

namespace {

bool AnyCommand(const limits::LimitSettings& settings) {
  if (!settings.silence_actions.command.empty()) return true;
  for (const limits::QuantityLimits& q : settings.quantities)
    if (!q.actions.command.empty()) return true;
  return false;
}

}  // namespace

AlarmTeller::AlarmTeller(limits::AlarmRecord* record, const limits::LimitSettings& settings,
                         Actions actions, std::function<std::string()> run_id)
    : record_(record),
      settings_(settings),
      actions_(std::move(actions)),
      run_id_(std::move(run_id)) {
  // Only when a command could run does commands_ exist; otherwise TellCommands does nothing.
  if (!actions_.on_alarm.empty() || AnyCommand(settings_))
    commands_ = std::make_unique<limits::AlarmCommands>();
}

const std::vector<std::string>& AlarmTeller::CommandOf(limits::AlarmId alarm) const {
  // A CLI on_alarm command replaces every alarm's command from the settings.
  if (!actions_.on_alarm.empty()) return actions_.on_alarm;
  return limits::ActionsOf(settings_, alarm).command;
}

void AlarmTeller::AlarmChanged(const limits::AlarmEvent& event) {
  if (record_) record_->AlarmChanged(event);
  if (event.change == limits::AlarmChange::kAcknowledged || run_ending_) return;
  PrintError("quintaline-cli log: alarm " + Latin1ToUtf8(limits::AlarmEventText(event)));
  if (event.change != limits::AlarmChange::kRaised) return;
  if (commands_) commands_->Raised(event, CommandOf(event.alarm), run_id_());
  if (actions_.stop_on_alarm || limits::ActionsOf(settings_, event.alarm).stop) stop_asked_ = true;
}

void AlarmTeller::TellCommands(WallClock& clock) {
  if (!commands_) return;
  const std::vector<limits::AlarmCommandNews> outcomes = commands_->TakeNews();
  if (outcomes.empty()) return;
  const WallTime now = clock.Now();
  for (const limits::AlarmCommandNews& news : outcomes) {
    // A failure's first line is most often its reason; the rest of the
    // output, and a success's, is in the journal.
    std::string line = "quintaline-cli log: alarm command for " + news.Text();
    // Output "disk full\nmore" adds ": disk full"; with no newline, find gives npos and substr
    // keeps everything.
    if (news.failed && !news.output.empty()) line += ": " + news.output.substr(0, news.output.find('\n'));
    PrintError(line);
    if (record_) record_->CommandNews(news, now);
  }
}

void AlarmTeller::RunEnding(WallClock& clock) {
  if (commands_) commands_->Finish();
  TellCommands(clock);
  // Set after the last outcomes are told; later changes are still recorded but neither printed nor
  // acted on.
  run_ending_ = true;
}

}  // namespace ql::cli
