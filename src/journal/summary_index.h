#pragma once
// Builds the summaries (summary.h) of a run recorded without them: by an
// older program, or left with open buckets by a program that died. For a
// program that records (the desktop program in the background, `journal
// index`); readers never write them and read the samples instead.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/summary.h"

namespace ql::journal {

// Samples read, and summarised, between two commits: each transaction
// holds the journal for milliseconds, so a live writer never waits long.
inline constexpr std::int64_t kIndexSlice = 65536;

// Told after each slice: samples done of the run's total.
using IndexProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// The same, a slice at a time, for a thread that has other work between
// slices (the desktop program's journal writer): the state between slices
// lives here, in memory.
class SummaryBuilder {
 public:
  // Finds what run `run_id` lacks; refused as BuildSummaries is.
  Status Begin(Db& db, std::int64_t run_id);
  // Reads up to `slice` samples and commits their rows in one transaction
  // (BEGIN IMMEDIATE without waiting). Busy when the journal is held: the
  // rows are kept for the next call. Returns true once the run is done.
  StatusOr<bool> Step(Db& db, std::int64_t slice = kIndexSlice);

  std::int64_t RunId() const { return run_id_; }
  // Samples summarised so far of the run's total to summarise.
  std::int64_t Done() const { return done_; }
  std::int64_t Total() const { return total_; }

 private:
  struct PartToIndex {
    std::int64_t id = 0;
    std::int64_t samples = 0;  // the last sample's number
  };

  std::int64_t run_id_ = 0;
  BreakTimes breaks_;
  std::vector<PartToIndex> todo_;
  std::size_t part_ = 0;        // the part being summarised, in todo_
  std::int64_t after_ = 0;      // the key of its last sample read
  SummaryPyramid pyramid_;
  std::vector<SummaryRow> rows_;  // closed, not committed yet
  std::int64_t rows_part_ = 0;    // whose they are
  std::int64_t done_ = 0, total_ = 0;
};

// Summarises every part of run `run_id` whose summaries do not reach its
// last sample, all levels in one pass over its samples, committing a slice
// at a time (rows already there are kept: the same samples give the same
// rows). `db` is open for writing. Busy for a run being recorded (its
// writer summarises it) or whose spill is not merged yet, and when the
// journal stays held by another program for seconds.
Status BuildSummaries(Db& db, std::int64_t run_id, const IndexProgress& progress);

// The runs, oldest first, some part of which has samples beyond its
// summaries, leaving out those being recorded (their writers summarise
// them).
StatusOr<std::vector<std::int64_t>> RunsLackingSummaries(Db& db);

// The times of run `run_id`'s events that break the line between two
// samples (run_summaries.h), as ms from `start_us`.
Status ReadBreakTimes(Db& db, std::int64_t run_id, std::int64_t start_us, BreakTimes& breaks);

}  // namespace ql::journal
