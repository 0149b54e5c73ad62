/*
 * Measures how long one run's values spent above and below a threshold within a time span.
 * RunThresholdTimes first adds up every part's last_number as the progress total, then walks the
 * parts one at a time through ThresholdWalk, after Prepare. For each part, Part goes from the
 * coarsest summary level to the finest. A bucket that lies wholly on one side of the threshold is
 * added whole, a mixed one is split into its finer rows, and numbers no summary covers are read
 * sample by sample by Scan. Step keeps the last sample in previous_, so each adjacent pair adds
 * its interpolated time in Interval. Done checks the cancel flag now and then, and clearing
 * complete ends the walk.
 */
#include "journal/threshold_times.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "journal/schema.h"

namespace ql::journal {

namespace {

// Samples read between two looks at the cancel flag and two progress reports.
constexpr std::int64_t kSamplesPerLook = 16384;

// A NULL value comes back as nullopt, which Interval counts as over range.
std::optional<double> ColumnOptional(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s, column);
}

// What a bucket's row tells of the threshold.
struct Bucket {
  SummarySample first, last;
  std::int64_t samples = 0;  // with a value or over range
  std::int64_t over = 0;
  // SideOf multiplies these by the part's factor before comparing them with the threshold.
  double min = 0, max = 0;  // the part's unit
};

// kMixed buckets are read finer; the other three are taken whole, and kOutside adds no time.
enum class Side { kOutside, kAbove, kBelow, kMixed };

// Walks one run's parts in number order, the buckets it may take whole
// taken whole, the rest sample by sample.
class ThresholdWalk {
 public:
  ThresholdWalk(Db& db, TimeSpan span, double threshold, const ThresholdProgress& progress,
                const std::atomic<bool>* cancel)
      : db_(db), span_(span), threshold_(threshold), progress_(progress), cancel_(cancel) {}

  Status Prepare();
  void SetTotal(std::int64_t total) { total_ = total; }
  Status Part(std::int64_t part_id);
  ThresholdTimes& Times() { return times_; }

 private:
  // The samples of numbers [lo, hi], through the rows of `level` where
  // they may be taken whole, below it sample by sample.
  Status Numbers(int level, std::int64_t lo, std::int64_t hi);
  Status Scan(std::int64_t lo, std::int64_t hi);
  StatusOr<std::vector<Bucket>> Rows(int level, std::int64_t lo, std::int64_t hi);
  Side SideOf(const Bucket& bucket) const;
  void Step(const SummarySample& sample);
  void Interval(const SummarySample& a, const SummarySample& b);
  // Counts `samples` as done; false once the walk is to stop.
  bool Done(std::int64_t samples);

  Db& db_;
  const TimeSpan span_;
  const double threshold_;
  const ThresholdProgress& progress_;
  const std::atomic<bool>* cancel_;
  std::int64_t total_ = 0;
  std::int64_t done_ = 0;
  std::int64_t next_look_ = kSamplesPerLook;
  // Stays null on journals with a layout below 3, and Numbers then falls back to Scan.
  std::unique_ptr<Statement> rows_;
  std::unique_ptr<Statement> samples_;
  std::int64_t part_id_ = 0;
  PartFacts facts_;
  // The sample a following sample may join to; Part clears it so that parts never join.
  std::optional<SummarySample> previous_;
  ThresholdTimes times_;
};

Status ThresholdWalk::Prepare() {
  samples_ = std::make_unique<Statement>(
      db_, "SELECT id, ms, value FROM samples WHERE id >= ? AND id <= ? ORDER BY id");
  if (!samples_->Ok()) return db_.Failure("cannot read the journal's samples");
  if (db_.Layout() < 3) return Status::Ok();
  rows_ = std::make_unique<Statement>(
      db_,
      "SELECT first_n, last_n, first_ms, last_ms, first_value, last_value, count, over, min, max"
      " FROM summaries WHERE part_id=?1 AND level=?2 AND last_n>=?3 AND last_n<=?4 ORDER BY last_n");
  if (!rows_->Ok()) return db_.Failure("cannot read the journal's summaries");
  return Status::Ok();
}

Status ThresholdWalk::Part(std::int64_t part_id) {
  part_id_ = part_id;
  if (Status read = ReadPartFacts(db_, part_id, facts_); !read.ok()) return read;
  times_.scanned = times_.scanned || facts_.Scanned();
  // Parts never join.
  previous_.reset();
  std::int64_t lo = 0;
  // Each level walks from just past what the coarser level covered up to its own covered number.
  // With three levels covering 512, 900 and 1000 from coarsest to finest, that gives 1..512,
  // 513..900 and 901..1000, and Scan reads 1001 onward. The max keeps hi from falling below lo.
  for (int level = kSummaryLevels - 1; level >= 0 && times_.complete; --level) {
    const std::int64_t hi = std::max(lo, facts_.covered[static_cast<std::size_t>(level)]);
    if (Status walked = Numbers(level, lo + 1, hi); !walked.ok()) return walked;
    lo = hi;
  }
  if (!times_.complete) return Status::Ok();
  return Scan(lo + 1, facts_.last_number);
}

StatusOr<std::vector<Bucket>> ThresholdWalk::Rows(int level, std::int64_t lo, std::int64_t hi) {
  std::vector<Bucket> buckets;
  sqlite3_stmt* s = rows_->Get();
  sqlite3_bind_int64(s, 1, part_id_);
  sqlite3_bind_int(s, 2, level);
  sqlite3_bind_int64(s, 3, lo);
  sqlite3_bind_int64(s, 4, hi);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    Bucket b;
    b.first = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 2), ColumnOptional(s, 4)};
    b.last = {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 3), ColumnOptional(s, 5)};
    b.over = sqlite3_column_int64(s, 7);
    // count holds samples with a value; adding over makes samples every sample in the bucket.
    b.samples = sqlite3_column_int64(s, 6) + b.over;
    b.min = sqlite3_column_double(s, 8);
    b.max = sqlite3_column_double(s, 9);
    buckets.push_back(b);
  }
  // All rows are collected and the statement is reset before returning, so the recursive Numbers
  // calls can bind the same statement again.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's summaries");
  return buckets;
}

Status ThresholdWalk::Numbers(int level, std::int64_t lo, std::int64_t hi) {
  if (lo > hi) return Status::Ok();
  if (level < 0 || !rows_) return Scan(lo, hi);
  StatusOr<std::vector<Bucket>> buckets = Rows(level, lo, hi);
  if (!buckets.ok()) return buckets.status();
  std::int64_t next = lo;
  for (const Bucket& bucket : *buckets) {
    // Rows nest in their coarser rows; any number a row misses is read.
    if (bucket.first.number < next) continue;
    // Reads the gap before this row sample by sample; it is empty when the row starts at next.
    if (Status missed = Scan(next, bucket.first.number - 1); !missed.ok()) return missed;
    const Side side = SideOf(bucket);
    if (side == Side::kMixed) {
      if (Status finer = Numbers(level - 1, bucket.first.number, bucket.last.number); !finer.ok())
        return finer;
    } else {
      // Its first sample joins it to the one before, exactly; its last
      // sample to the one after.
      Step(bucket.first);
      const auto inside = static_cast<double>(bucket.last.ms - bucket.first.ms);
      if (side == Side::kAbove) times_.above_ms += inside;
      if (side == Side::kBelow) times_.below_ms += inside;
      previous_ = bucket.last;
      // The result is not needed here: complete is checked just below.
      Done(bucket.samples);
    }
    if (!times_.complete) return Status::Ok();
    next = bucket.last.number + 1;
  }
  return Scan(next, hi);
}

Side ThresholdWalk::SideOf(const Bucket& b) const {
  // Time ran back inside it: read it.
  if (b.last.ms < b.first.ms) return Side::kMixed;
  // The bucket ends before the span or starts at or after its end.
  if (b.last.ms < span_.from_ms || b.first.ms >= span_.to_ms) return Side::kOutside;
  if (b.first.ms < span_.from_ms || b.last.ms > span_.to_ms) return Side::kMixed;
  // Over-range samples, an empty bucket or a break inside it need the finer rows, because Interval
  // handles each of these per sample.
  if (b.over > 0 || b.samples == 0 || facts_.breaks.Between(b.first.ms, b.last.ms)) return Side::kMixed;
  // At the threshold counts as above. With factor 2, threshold 10 and min 5, 10 >= 10 gives
  // kAbove.
  if (b.min * facts_.factor >= threshold_) return Side::kAbove;
  if (b.max * facts_.factor < threshold_) return Side::kBelow;
  return Side::kMixed;
}

Status ThresholdWalk::Scan(std::int64_t lo, std::int64_t hi) {
  if (lo > hi) return Status::Ok();
  // Sample ids are the part's numbers offset by keys.after; the offset is removed again when each
  // row is stepped.
  const SampleKeys keys = KeysOfPart(part_id_);
  sqlite3_stmt* s = samples_->Get();
  sqlite3_bind_int64(s, 1, keys.after + lo);
  sqlite3_bind_int64(s, 2, keys.after + hi);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    Step({sqlite3_column_int64(s, 0) - keys.after, sqlite3_column_int64(s, 1), ColumnOptional(s, 2)});
    if (!Done(1)) break;
  }
  sqlite3_reset(s);
  // SQLITE_ROW is accepted because a cancel breaks out of the loop before the rows run out.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) return db_.Failure("cannot read the journal's samples");
  return Status::Ok();
}

bool ThresholdWalk::Done(std::int64_t samples) {
  done_ += samples;
  if (done_ < next_look_) return true;
  // A whole bucket may push done_ well past next_look_, so the next look is counted from done_.
  next_look_ = done_ + kSamplesPerLook;
  if (progress_) progress_(std::min(done_, total_), total_);
  if (cancel_ && cancel_->load()) times_.complete = false;
  return times_.complete;
}

void ThresholdWalk::Step(const SummarySample& sample) {
  // Samples that are not adjacent add no time at all.
  if (previous_ && Adjacent(*previous_, sample, facts_.breaks)) Interval(*previous_, sample);
  previous_ = sample;
}

void ThresholdWalk::Interval(const SummarySample& a, const SummarySample& b) {
  // Clips the interval to the span; t0 >= t1 means none of it lies inside.
  const auto t0 = static_cast<double>(std::max(a.ms, span_.from_ms));
  const auto t1 = static_cast<double>(std::min(b.ms, span_.to_ms));
  if (t0 >= t1) return;
  if (!a.value || !b.value) {
    times_.over_ms += t1 - t0;
    times_.above_ms += t1 - t0;
    return;
  }
  // The straight line between the two, at the ends of the part in the span.
  const double va = *a.value * facts_.factor;
  // The slope is taken over the whole interval, so the clipped ends keep their values on the
  // original line.
  const double slope = (*b.value * facts_.factor - va) / static_cast<double>(b.ms - a.ms);
  const double v0 = va + slope * (t0 - static_cast<double>(a.ms));
  const double v1 = va + slope * (t1 - static_cast<double>(a.ms));
  if (v0 == v1) {
    (v0 >= threshold_ ? times_.above_ms : times_.below_ms) += t1 - t0;
    return;
  }
  // Clamping handles a threshold outside v0..v1. With t0=0, t1=100, v0=5 and v1=15, a threshold of
  // 10 crosses at 50, giving 50 above and 50 below. A threshold of 20 gives 150, clamped to 100,
  // so all 100 count as below.
  const double crossing = std::clamp(t0 + (threshold_ - v0) / (v1 - v0) * (t1 - t0), t0, t1);
  const double rising_above = t1 - crossing, falling_above = crossing - t0;
  // A rising line is above after the crossing, a falling one before it.
  times_.above_ms += v1 > v0 ? rising_above : falling_above;
  times_.below_ms += v1 > v0 ? falling_above : rising_above;
}

}  // namespace

StatusOr<ThresholdTimes> RunThresholdTimes(Db& db, std::int64_t run_id, const std::string& base_unit,
                                           TimeSpan span, double threshold,
                                           const ThresholdProgress& progress,
                                           const std::atomic<bool>* cancel) {
  if (span.from_ms >= span.to_ms) return Status::Invalid("the span ends before it begins");
  const StatusOr<std::vector<std::int64_t>> parts = HistoryReader(db).PartsOf(run_id, base_unit);
  if (!parts.ok()) return parts.status();
  ThresholdWalk walk(db, span, threshold, progress, cancel);
  if (Status prepared = walk.Prepare(); !prepared.ok()) return prepared;
  // Facts are read here only to total the samples, so that progress knows the total before the
  // walk; Part reads them again.
  std::int64_t total = 0;
  for (const std::int64_t part_id : *parts) {
    PartFacts facts;
    if (Status read = ReadPartFacts(db, part_id, facts); !read.ok()) return read;
    total += facts.last_number;
  }
  walk.SetTotal(total);
  for (const std::int64_t part_id : *parts) {
    if (Status walked = walk.Part(part_id); !walked.ok()) return walked;
    if (!walk.Times().complete) break;
  }
  // The final full report is given only when the walk was not cancelled.
  if (progress && walk.Times().complete) progress(total, total);
  return walk.Times();
}

}  // namespace ql::journal
