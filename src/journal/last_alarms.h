#pragma once
// What a program starting again needs to show an alarm the last run left
// latched: that run's raises and acknowledgements, read by the writer when
// it opens the journal, off the face's thread.

#include <cstdint>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/journal_reader.h"

namespace ql::journal {

struct RunAlarmEvents {
  std::int64_t run_id = 0;  // 0: the journal has no run that ended
  std::vector<StoredEvent> events;  // "alarm raised" and "alarm acknowledged", in order
};

// The newest run that no live program records (finished, or left
// unfinished), with its alarm raises and acknowledgements.
StatusOr<RunAlarmEvents> LastRunAlarmEvents(Db& db);

}  // namespace ql::journal
