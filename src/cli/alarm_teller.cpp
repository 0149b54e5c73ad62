#include "cli/alarm_teller.h"

#include "base/latin1.h"
#include "cli/output.h"
#include "limits/alarm_text.h"

namespace ql::cli {

void AlarmTeller::AlarmChanged(const limits::AlarmEvent& event) {
  if (record_) record_->AlarmChanged(event);
  if (event.change == limits::AlarmChange::kAcknowledged || run_ending_) return;
  PrintError("quintaline-cli log: alarm " + Latin1ToUtf8(limits::AlarmEventText(event)));
  if (event.change == limits::AlarmChange::kRaised && stop_on_alarm_) stop_asked_ = true;
}

}  // namespace ql::cli
