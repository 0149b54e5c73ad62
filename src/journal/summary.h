#pragma once
// Figures of a stretch of a part's samples, and the pyramid of fixed time
// buckets the journal keeps of them beside the samples (table `summaries`,
// docs/journal.md). Plain arithmetic: no SQLite here.
//
// Level L's buckets are kSummaryBaseMs * 8^L wide, counted from the run's
// start: 10 s, 80 s, 10 min 40 s, 85 min, 11 h, 3.8 days, 30 days, 243
// days, so that a view of seconds or of weeks finds a level with at most 8
// buckets to a pixel column (a redraw reads at most 8 rows a column). At
// 500 ms the rows take about 9 % of the journal (bench/journal,
// bench_history); a narrower level 0 would take more, a wider one would
// leave more samples to read in a view zoomed to minutes.
// The variance is kept as Welford's M2 and merged with the parallel form:
// a sum of squares would lose the microvolts of a 12 V run.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ql::journal {

inline constexpr std::int64_t kSummaryBaseMs = 10'000;
inline constexpr std::int64_t kSummaryFanOut = 8;
inline constexpr int kSummaryLevels = 8;

constexpr std::int64_t SummaryWidthMs(int level) {
  std::int64_t width = kSummaryBaseMs;
  for (int i = 0; i < level; ++i) width *= kSummaryFanOut;
  return width;
}

// The bucket of level `level` that time `ms` (from the run's start) is in.
constexpr std::int64_t SummarySlot(std::int64_t ms, int level) {
  const std::int64_t width = SummaryWidthMs(level);
  return ms / width - (ms % width < 0 ? 1 : 0);
}

// One sample as the summaries see it: its number in its part, its time in
// ms from the run's start, its value in the part's unit (none: over range).
struct SummarySample {
  std::int64_t number = 0;
  std::int64_t ms = 0;
  std::optional<double> value;
};

// The times (ms from the run's start) of the events after which the line
// between two samples is not drawn and no charge flows: pause, line lost,
// meter silent.
class BreakTimes {
 public:
  void Add(std::int64_t ms);
  // Returns true iff a break lies in (after, until].
  bool Between(std::int64_t after, std::int64_t until) const;
  bool Empty() const { return ms_.empty(); }
  const std::vector<std::int64_t>& Times() const { return ms_; }

 private:
  std::vector<std::int64_t> ms_;  // sorted
};

// Returns true iff nothing came between `a` and `b`: `b` is the next sample
// by number, later in time, with no break between (a clock set back is a
// break).
bool Adjacent(const SummarySample& a, const SummarySample& b, const BreakTimes& breaks);
// Returns true iff a line joins `a` to `b`: adjacent, both with a value.
bool Joined(const SummarySample& a, const SummarySample& b, const BreakTimes& breaks);

// Figures of samples consecutive by number (or of several such stretches
// merged in number order).
struct Summary {
  std::int64_t count = 0;                     // samples with a value
  std::int64_t over = 0;                      // over-range samples
  double min = 0, max = 0, mean = 0, m2 = 0;  // of the values; meaningful when count > 0
  SummarySample first, last;                  // by number
  // The integral of the value over time (value * ms) between joined
  // neighbours, trapezoid by trapezoid.
  double area = 0;

  bool Empty() const { return count + over == 0; }
  // Adds the sample after `last` by number.
  void Add(const SummarySample& sample, const BreakTimes& breaks);
  // Adds figures of samples after these by number; the pair at the seam
  // counts when it is joined.
  void Append(const Summary& later, const BreakTimes& breaks);
  // Merges figures of other samples, order unknown: count, minimum,
  // maximum, mean and M2 only.
  void Pool(const Summary& other);
  // The same figures with every value times `factor` (> 0).
  Summary Scaled(double factor) const;
  // The sample standard deviation (n - 1); 0 below two values.
  double StandardDeviation() const;
};

// A closed bucket: what the journal stores as one row of `summaries`.
struct SummaryRow {
  int level = 0;
  std::int64_t slot = 0;
  Summary figures;
};

// The open bucket of each level of one part, fed every sample in number
// order; a bucket closes when a sample falls in another bucket of its
// level (a clock set back makes a new row for an earlier bucket, keyed by
// its first sample's number).
class SummaryPyramid {
 public:
  void Add(const SummarySample& sample, const BreakTimes& breaks, std::vector<SummaryRow>& closed);
  // Closes every open bucket: the part has ended.
  void Close(std::vector<SummaryRow>& closed);

 private:
  struct Open {
    bool open = false;
    std::int64_t slot = 0;
    Summary figures;
  };
  std::array<Open, kSummaryLevels> open_;
};

}  // namespace ql::journal
