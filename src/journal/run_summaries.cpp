/*
 * Feeds a run's items, in recorded order, into one SummaryPyramid per part and emits each bucket
 * row it closes, tagged with the current part's seq. Break events collect in breaks_, and a new
 * part or a stop flushes the open buckets.
 */
#include "journal/run_summaries.h"

#include <algorithm>
#include <iterator>
#include <variant>

#include "journal/stored_line.h"

namespace ql::journal {

bool BreaksLine(RunEventKind kind) {
  return std::find(std::begin(kBreakKinds), std::end(kBreakKinds), kind) != std::end(kBreakKinds);
}

// Each time is floored to whole ms before subtracting: utc 2001 µs and start 1999 µs give 2 − 1 =
// 1, not (2001 − 1999) / 1000 = 0.
std::int64_t EventMs(std::int64_t utc_us, std::int64_t start_us) {
  return FloorDiv<1000>(utc_us) - FloorDiv<1000>(start_us);
}

void RunSummaries::Close(std::vector<Item>& rows) {
  pyramid_.Close(closed_);
  for (SummaryRow& row : closed_) rows.emplace_back(SummaryItem{part_seq_, row});
  closed_.clear();
}

void RunSummaries::Take(const Item& item, std::vector<Item>& rows) {
  if (const auto* part = std::get_if<PartItem>(&item)) {
    Close(rows);
    // The old part's buckets are closed first, then the pyramid starts empty; breaks_ carries over
    // across parts.
    pyramid_ = {};
    part_seq_ = part->seq;
  } else if (const auto* sample = std::get_if<SampleItem>(&item)) {
    if (sample->part_seq != part_seq_) return;
    const std::optional<std::int64_t> ms = MsSinceStart(sample->time.utc_us, start_us_);
    if (!ms) return;  // the store refuses it too
    pyramid_.Add({sample->number, *ms, sample->value}, breaks_, closed_);
    for (SummaryRow& row : closed_) rows.emplace_back(SummaryItem{part_seq_, row});
    closed_.clear();
  } else if (const auto* event = std::get_if<EventItem>(&item)) {
    if (BreaksLine(event->event.kind)) breaks_.Add(EventMs(event->event.time.utc_us, start_us_));
    if (event->event.kind == RunEventKind::kStop) Close(rows);
  }
}

}  // namespace ql::journal
