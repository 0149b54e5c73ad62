#pragma once
// How long a run spent above and below a threshold over a span, exact from
// the samples: between two adjacent samples (summary.h's Adjacent: no
// pause, line lost, silent meter or clock set back between them) the value
// runs in a straight line, so an interval that crosses the threshold is
// split where the line crosses it. At the threshold counts as above. An
// interval with an over-range sample at either end is over range, and
// counted as above too (an over-range reading is beyond every value the
// range shows). Nothing is counted between samples that are not adjacent.
//
// The summaries only save reading samples: a bucket whose values all lie on
// one side (or wholly outside the span) is taken whole; its first and last
// samples, which the bucket keeps, join it to its neighbours exactly. A
// clock set back by less than a bucket's width inside one bucket is not
// seen there: such a bucket counts from its first to its last time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "journal/history_reader.h"
#include "journal/journal_db.h"

namespace ql::journal {

struct ThresholdTimes {
  double above_ms = 0;  // over-range time included
  double below_ms = 0;
  double over_ms = 0;  // the part of above_ms over range
  bool scanned = false;  // as SpanStats::scanned
  // False when `cancel` stopped it: the times are partial.
  bool complete = true;

  double AboveShare() const {
    const double all = above_ms + below_ms;
    return all > 0 ? above_ms / all : 0;
  }
};

// Told now and then: samples done of the run's total.
using ThresholdProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// The run's parts in `base_unit` (Latin-1) over `span`, the threshold in the
// base unit. `progress` may be empty; `cancel` (may be null) stops it early.
StatusOr<ThresholdTimes> RunThresholdTimes(Db& db, std::int64_t run_id, const std::string& base_unit,
                                           TimeSpan span, double threshold,
                                           const ThresholdProgress& progress,
                                           const std::atomic<bool>* cancel);

}  // namespace ql::journal
