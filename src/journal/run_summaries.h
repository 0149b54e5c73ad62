#pragma once
// The writer's side of the summaries: follows a run's items in the order
// they are recorded and makes the row of each time bucket as it closes, so
// that the rows go to the journal (or its spill) right behind their
// samples. A part's open buckets close when the next part begins or the
// run stops; a program that dies leaves them to the readers' scan and to
// BuildSummaries.

#include <cstdint>
#include <vector>

#include "journal/journal_item.h"
#include "journal/summary.h"

namespace ql::journal {

// The events that break the line between the samples around them: nothing
// was measured meanwhile.
inline constexpr RunEventKind kBreakKinds[] = {RunEventKind::kPause, RunEventKind::kLineLost,
                                               RunEventKind::kMeterSilent};
bool BreaksLine(RunEventKind kind);

// An event's time as the summaries count it: ms from the run's start, as
// a sample's (MsSinceStart).
std::int64_t EventMs(std::int64_t utc_us, std::int64_t start_us);

class RunSummaries {
 public:
  explicit RunSummaries(std::int64_t start_us) : start_us_(start_us) {}

  // Takes the run's next item; appends the rows it closes to `rows`.
  void Take(const Item& item, std::vector<Item>& rows);

 private:
  void Close(std::vector<Item>& rows);

  std::int64_t start_us_;
  BreakTimes breaks_;
  int part_seq_ = 0;
  SummaryPyramid pyramid_;
  std::vector<SummaryRow> closed_;
};

}  // namespace ql::journal
