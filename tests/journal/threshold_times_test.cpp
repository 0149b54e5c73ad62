// Time above and below a threshold: exact between samples (split where the
// line crosses it), nothing across a break or a clock set back, over range
// counted as above; and the buckets the summaries let it take whole give
// what reading every sample gives.

#include "journal/threshold_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_reader.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

using test_support::TestJournal;

// Base time in microseconds for every sample and event; At adds an offset in milliseconds to it,
// so the cases can be written in small ms numbers.
constexpr std::int64_t kStartUs = 1'765'375'357'000'000;
// Two parts of the same unit "V" with different scales; a change from one to the other starts a
// new part. The "parts of one unit never join" case and the mV half of the bucket test depend on
// this.
const PartInfo kVolts{"DCV", "Vdc", "3.999", "V", 1.0};
const PartInfo kMillivolts{"DCV", "mVdc", "399.9", "V", 0.001};

// At(1500) gives kStartUs + 1'500'000 microseconds, so every time in a case is an offset in ms
// from the start of the run.
WallTime At(std::int64_t ms) { return {kStartUs + ms * 1000, 3600}; }

// One sample to record. An empty value is stored as over range. The part pointer is compared by
// identity in Record to decide when a new part begins.
struct Point {
  std::int64_t ms = 0;
  std::optional<double> value;  // none: over range
  const PartInfo* part = &kVolts;
};

class ThresholdTimesTest : public test_support::TempDirTest {
 protected:
  const std::string path_ = PathOf("journal.qlj");

  // One run of `points` in order, with a pause at each of `pauses`
  // (placed among the samples by time).
  void Record(const std::vector<Point>& points, const std::vector<std::int64_t>& pauses) {
    // The journal is flushed and finished before the function returns, so Times can open the file
    // with a separate reader.
    TestJournal journal(path_);
    journal.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, At(0));
    journal.Event({RunEventKind::kStart, At(0), ""});
    std::size_t pause = 0;
    // The first point's own part is taken as the current one, so the first sample never writes a
    // list-cleared event.
    const PartInfo* part = points.empty() ? &kVolts : points.front().part;
    for (const Point& p : points) {
      // Pauses at or before a sample's time are written before it. A pause at 1500 therefore falls
      // between the samples at 1000 and 2000, and that interval is broken even though the pause
      // and resume share one timestamp.
      for (; pause < pauses.size() && pauses[pause] <= p.ms; ++pause) {
        journal.Event({RunEventKind::kPause, At(pauses[pause]), ""});
        journal.Event({RunEventKind::kResume, At(pauses[pause]), ""});
      }
      // Only a change of part pointer writes the list-cleared event, so consecutive samples on one
      // part stay joined.
      if (p.part != part) journal.Event({RunEventKind::kListCleared, At(p.ms), "range changed"});
      part = p.part;
      journal.Record({At(p.ms), p.value, "line", *p.part});
    }
    // The stop goes 1 ms after the last sample, or at 0 when there are no points, so it never
    // lands before a recorded sample.
    journal.Event({RunEventKind::kStop, At(points.empty() ? 0 : points.back().ms + 1), ""});
    // A failed flush or any report from the writer fails the setup here instead of surfacing later
    // as a wrong count.
    ASSERT_TRUE(journal.Flush());
    journal.Finish();
    ASSERT_TRUE(journal.Reports().empty());
  }

  // Always asks for run 1 and unit "V", with no progress callback or cancel flag. On failure it
  // returns a default ThresholdTimes, so the field checks fail alongside the reported status.
  ThresholdTimes Times(TimeSpan span, double threshold) {
    JournalReader reader;
    EXPECT_TRUE(reader.Open(path_).ok());
    StatusOr<ThresholdTimes> times =
        RunThresholdTimes(reader.Database(), 1, "V", span, threshold, nullptr, nullptr);
    EXPECT_TRUE(times.ok()) << times.status().reason();
    return times.ok() ? *times : ThresholdTimes{};
  }
};

TEST_F(ThresholdTimesTest, IntervalsSplitWhereTheLineCrosses) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<std::int64_t> pauses;
    TimeSpan span;
    double threshold;
    double above, below, over;
  };
  // An empty optional, recorded as an over-range sample.
  const std::optional<double> kOver;
  // Rising: 10 to 20 over 1000 ms crosses 12.5 at 250 ms, giving 250 below and 750 above. Only
  // time between samples counts, so a span reaching 5000 adds nothing past the last sample. Span
  // inside one interval: 0 to 100 crosses 40 at 400 ms, so the span 250..750 gives 150 below and
  // 350 above.
  const Case cases[] = {
      {"rising through it", {{0, 10}, {1000, 20}}, {}, {0, 5000}, 12.5, 750, 250, 0},
      {"falling through it", {{0, 20}, {1000, 10}, {2000, 10}}, {}, {0, 5000}, 17.5, 250, 1750, 0},
      {"a sample exactly at it", {{0, 10}, {1000, 15}, {2000, 10}}, {}, {0, 5000}, 15, 0, 2000, 0},
      {"flat at it counts as above", {{0, 15}, {1000, 15}}, {}, {0, 5000}, 15, 1000, 0, 0},
      {"a span inside one interval", {{0, 0}, {1000, 100}}, {}, {250, 750}, 40, 350, 150, 0},
      {"a span ending inside an interval", {{0, 0}, {1000, 100}, {2000, 0}}, {}, {-100, 1500}, 80,
       400, 1100, 0},
      {"a pause is no interval", {{0, 20}, {1000, 20}, {2000, 0}, {3000, 0}}, {1500}, {0, 5000}, 10,
       1000, 1000, 0},
      {"a clock set back is no interval", {{0, 20}, {1000, 20}, {500, 0}, {1500, 0}}, {}, {0, 5000},
       10, 1000, 1000, 0},
      {"over range is above", {{0, 5}, {1000, kOver}, {2000, 5}, {3000, 5}}, {}, {0, 5000}, 10, 2000,
       1000, 2000},
      {"parts of one unit never join",
       {{0, 2}, {1000, 2}, {2000, 3000, &kMillivolts}, {3000, 3000, &kMillivolts}},
       {},
       {0, 5000},
       2.5,
       1000,
       1000,
       0},
      {"a span with no sample", {{0, 20}, {1000, 20}}, {}, {5000, 6000}, 10, 0, 0, 0},
  };
  // Times always reads run 1, so each case removes the file and records a fresh journal instead of
  // adding runs to it.
  for (const Case& c : cases) {
    std::filesystem::remove(path_);
    Record(c.points, c.pauses);
    const ThresholdTimes times = Times(c.span, c.threshold);
    EXPECT_DOUBLE_EQ(times.above_ms, c.above) << c.name;
    EXPECT_DOUBLE_EQ(times.below_ms, c.below) << c.name;
    EXPECT_DOUBLE_EQ(times.over_ms, c.over) << c.name;
    EXPECT_TRUE(times.complete);
  }
}

// Six hours at 1 s of a slow wave with noise: most buckets lie wholly on one
// side and are taken whole; with the summaries gone every sample is read.
TEST_F(ThresholdTimesTest, BucketsTakenWholeGiveWhatEverySampleGives) {
  // Six hours in ms. At one sample per 1000 ms this gives 21,600 points.
  constexpr std::int64_t kLength = 6 * 3'600'000;
  std::vector<Point> points;
  for (std::int64_t ms = 0; ms < kLength; ms += 1000) {
    // The wave is sin(pi * hours), so 1 + wave stays within 0..2 V. The threshold 2.2 is therefore
    // never crossed by a real reading, and only the over-range sample counts above it.
    const double wave = std::sin(static_cast<double>(ms) / 3'600'000 * 3.14159265);
    // The noise is the sample index times 7919, taken mod 101, over 1000. It stays between 0 and
    // 0.1 V, so buckets near a threshold mix both sides.
    const double noise = static_cast<double>((ms / 1000 * 7919) % 101) / 1000;
    std::optional<double> value = 1.0 + wave + noise;
    // The one over-range sample. Its intervals on both sides give the 2000 ms of over_ms checked
    // at the end.
    if (ms == 7'777'000) value.reset();
    // The second half in mV: a range change in the middle of a bucket.
    const bool volts = ms < kLength / 2 + 4321;
    // Scaled by 1000 on the mV part, whose scale is 0.001, so the value in volts is unchanged and
    // both halves should give the same times.
    if (!volts && value) *value *= 1000;
    points.push_back({ms, value, volts ? &kVolts : &kMillivolts});
  }
  // Both pauses fall between samples, and each one removes a single 1000 ms interval from the
  // counts.
  Record(points, {3'000'500, 12'345'678});
  // The spans are the whole run, one with ends off the sample times, one of about ten minutes, and
  // one lying inside a single 1000 ms interval.
  const TimeSpan spans[] = {{0, kLength}, {12'345, kLength - 7'890}, {80'000, 640'000}, {1'000'001, 1'000'999}};
  const double thresholds[] = {0.5, 1.05, 1.7, 2.2};
  std::vector<ThresholdTimes> summarised;
  for (const TimeSpan& span : spans)
    for (const double threshold : thresholds) summarised.push_back(Times(span, threshold));

  // Removing the summary rows and checkpointing the WAL makes every later query read each sample.
  // Empty output is expected.
  ASSERT_EQ(test_support::Exec(path_, "DELETE FROM summaries; PRAGMA wal_checkpoint(TRUNCATE)"), "");
  std::size_t i = 0;
  for (const TimeSpan& span : spans) {
    for (const double threshold : thresholds) {
      const ThresholdTimes scanned = Times(span, threshold);
      const ThresholdTimes& fast = summarised[i++];
      // The first results must have come from the summaries and the later ones from reading every
      // sample; otherwise the comparison would prove nothing.
      EXPECT_FALSE(fast.scanned);
      EXPECT_TRUE(scanned.scanned);
      const std::string where = std::to_string(span.from_ms) + " " + std::to_string(threshold);
      // A tolerance is used for above and below because they add interpolated pieces in different
      // groupings. over_ms adds whole intervals and is compared exactly.
      EXPECT_NEAR(fast.above_ms, scanned.above_ms, 1e-6) << where;
      EXPECT_NEAR(fast.below_ms, scanned.below_ms, 1e-6) << where;
      EXPECT_DOUBLE_EQ(fast.over_ms, scanned.over_ms) << where;
      // Every adjacent pair's time is counted once, on one side.
      EXPECT_LE(fast.above_ms + fast.below_ms, static_cast<double>(span.to_ms - span.from_ms)) << where;
    }
  }
  // The over-range sample's two intervals, in the whole run.
  EXPECT_DOUBLE_EQ(summarised.front().over_ms, 2000);
}

TEST_F(ThresholdTimesTest, ProgressIsToldAndCancelStopsIt) {
  std::vector<Point> points;
  // Samples start every 1000 ms and are cut to 60'000, covering 0..59'999'000 ms. ms % 7000 cycles
  // 0..6000, crossing 3500 within any seven samples.
  for (std::int64_t ms = 0; ms < 100'000'000; ms += 1000) points.push_back({ms, static_cast<double>(ms % 7000)});
  points.resize(60'000);
  Record(points, {});
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  std::vector<std::int64_t> told;
  std::atomic<bool> cancel = false;
  // Values swing within every bucket: every sample is read.
  const StatusOr<ThresholdTimes> whole = RunThresholdTimes(
      reader.Database(), 1, "V", {0, 60'000'000}, 3500,
      [&](std::int64_t done, std::int64_t total) {
        // The total is the number of samples to read, the 60'000 recorded.
        EXPECT_EQ(total, 60'000);
        told.push_back(done);
      },
      &cancel);
  ASSERT_TRUE(whole.ok());
  EXPECT_TRUE(whole->complete);
  ASSERT_GE(told.size(), 2U);
  // Reported counts must never go backwards and must end at the total.
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), 60'000);

  // The callback sets the cancel flag on its first report. The result is still ok, but it is
  // marked incomplete and holds less time than the full pass.
  const StatusOr<ThresholdTimes> cancelled = RunThresholdTimes(
      reader.Database(), 1, "V", {0, 60'000'000}, 3500, [&](std::int64_t, std::int64_t) { cancel = true; },
      &cancel);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_FALSE(cancelled->complete);
  EXPECT_LT(cancelled->above_ms + cancelled->below_ms, whole->above_ms + whole->below_ms);
}

}  // namespace
}  // namespace ql::journal
