#pragma once
// Builds the summaries (summary.h) of a run recorded without them: by an
// older program, or left with open buckets by a program that died. For a
// program that records (the desktop program in the background, `journal
// index`); readers never write them and read the samples instead.

#include <cstdint>
#include <functional>

#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/summary.h"

namespace ql::journal {

// Samples read, and summarised, between two commits: each transaction
// holds the journal for milliseconds, so a live writer never waits long.
inline constexpr std::int64_t kIndexSlice = 65536;

// Told after each slice: samples done of the run's total.
using IndexProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Summarises every part of run `run_id` whose summaries do not reach its
// last sample, all levels in one pass over its samples, committing a slice
// at a time (rows already there are kept: the same samples give the same
// rows). `db` is open for writing. Busy for a run being recorded (its
// writer summarises it) or whose spill is not merged yet, and when the
// journal stays held by another program for seconds.
Status BuildSummaries(Db& db, std::int64_t run_id, const IndexProgress& progress);

// The times of run `run_id`'s events that break the line between two
// samples (run_summaries.h), as ms from `start_us`.
Status ReadBreakTimes(Db& db, std::int64_t run_id, std::int64_t start_us, BreakTimes& breaks);

}  // namespace ql::journal
