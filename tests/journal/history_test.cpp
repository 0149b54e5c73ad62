// The summaries beside the samples and the history queries on them: exact
// statistics of any span (against a direct computation over the samples),
// an envelope that keeps a spike at every zoom, gaps where nothing was
// measured, rows stored once however often a spill is merged, a journal
// left by a killed writer, and summaries built afterwards for old runs.

#include "journal/history_reader.h"
#include "journal/history_trace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "journal/journal_reader.h"
#include "journal/journal_writer.h"
#include "journal/migration.h"
#include "journal/schema.h"
#include "journal/spill_file.h"
#include "journal/summary_index.h"
#include "support/poll_until.h"
#include "support/sqlite_probe.h"
#include "support/temp_dir.h"
#include "support/test_journal.h"

namespace ql::journal {
namespace {

using test_support::TestJournal;
using namespace std::chrono_literals;

constexpr std::int64_t kStartUs = 1'765'375'357'000'000;

const PartInfo kMillivolts{"DCV", "mVdc", "399.9", "V", 0.001};
const PartInfo kVolts{"DCV", "Vdc", "3.999", "V", 1.0};
const PartInfo kMilliamps{"mA [DC]", "mAdc", "39.99", "A", 0.001};

// A sample as the test recorded it.
struct Recorded {
  int part = 0;  // 1, 2, ...
  std::int64_t number = 0;
  std::int64_t ms = 0;
  std::optional<double> value;  // the part's unit
  double factor = 1.0;
};

// Records one run through the journal's writer and remembers what it
// handed over, for the direct computations.
class Recorder {
 public:
  explicit Recorder(TestJournal& journal) : journal_(journal) {
    journal_.BeginRun(RunInfo{"1.0", "cli", "/dev/pts/3", "COM1", 500, 1.0}, At(0));
    journal_.Event({RunEventKind::kStart, At(0), ""});
  }
  static WallTime At(std::int64_t ms) { return {kStartUs + ms * 1000, 3600}; }

  void Sample(std::int64_t ms, std::optional<double> value, const PartInfo& part) {
    if (part_ == 0 || part.unit != info_.unit) {
      if (part_ > 0) journal_.Event({RunEventKind::kListCleared, At(ms), "range changed"});
      ++part_;
      number_ = 0;
      info_ = part;
    }
    journal_.Record({At(ms), value, "line", part});
    samples_.push_back({part_, ++number_, ms, value, part.factor});
  }
  void Event(RunEventKind kind, std::int64_t ms) {
    journal_.Event({kind, At(ms), ""});
    if (kind == RunEventKind::kPause || kind == RunEventKind::kLineLost ||
        kind == RunEventKind::kMeterSilent)
      breaks_.push_back(ms);
  }
  const std::vector<Recorded>& Samples() const { return samples_; }
  const std::vector<std::int64_t>& Breaks() const { return breaks_; }

 private:
  TestJournal& journal_;
  int part_ = 0;
  std::int64_t number_ = 0;
  PartInfo info_;
  std::vector<Recorded> samples_;
  std::vector<std::int64_t> breaks_;
};

// The figures of the samples in [from, to), in the base unit, computed
// straight from the samples with long doubles and two passes.
struct Direct {
  std::int64_t count = 0, over = 0;
  double min = 0, max = 0, mean = 0, sd = 0, charge_ah = 0;
  std::int64_t first_ms = -1, last_ms = -1;
};

Direct DirectStats(const std::vector<Recorded>& samples, const std::vector<std::int64_t>& breaks,
                   TimeSpan span) {
  Direct d;
  long double sum = 0, area = 0;
  std::vector<long double> values;
  const Recorded* before = nullptr;
  for (const Recorded& s : samples) {
    const bool inside = s.ms >= span.from_ms && s.ms < span.to_ms;
    if (!inside) {
      before = nullptr;
      continue;
    }
    if (d.first_ms < 0) d.first_ms = s.ms;
    d.last_ms = s.ms;
    if (before && before->part == s.part && before->value && s.value && s.ms > before->ms &&
        std::none_of(breaks.begin(), breaks.end(),
                     [&](std::int64_t b) { return b > before->ms && b <= s.ms; })) {
      area += (static_cast<long double>(*before->value) * static_cast<long double>(before->factor) +
               static_cast<long double>(*s.value) * static_cast<long double>(s.factor)) /
              2 * static_cast<long double>(s.ms - before->ms);
    }
    before = &s;
    if (!s.value) {
      ++d.over;
      continue;
    }
    const long double v = static_cast<long double>(*s.value) * static_cast<long double>(s.factor);
    values.push_back(v);
    sum += v;
  }
  d.count = static_cast<std::int64_t>(values.size());
  if (values.empty()) return d;
  const long double mean = sum / static_cast<long double>(values.size());
  long double squares = 0;
  for (const long double v : values) squares += (v - mean) * (v - mean);
  d.mean = static_cast<double>(mean);
  d.min = static_cast<double>(*std::min_element(values.begin(), values.end()));
  d.max = static_cast<double>(*std::max_element(values.begin(), values.end()));
  d.sd =
      values.size() < 2
          ? 0.0
          : static_cast<double>(std::sqrt(squares / static_cast<long double>(values.size() - 1)));
  d.charge_ah = static_cast<double>(area / 3'600'000.0L);
  return d;
}

// Exact up to the rounding of a few merges.
void ExpectClose(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

void ExpectStats(const SpanStats& stats, const Direct& direct) {
  EXPECT_EQ(stats.count, direct.count);
  EXPECT_EQ(stats.over, direct.over);
  EXPECT_EQ(stats.first_ms, direct.first_ms);
  EXPECT_EQ(stats.last_ms, direct.last_ms);
  if (direct.count == 0) return;
  EXPECT_EQ(stats.min, direct.min);
  EXPECT_EQ(stats.max, direct.max);
  ExpectClose(stats.mean, direct.mean, "mean");
  ExpectClose(stats.sd, direct.sd, "sd");
  if (stats.charge_ah) ExpectClose(*stats.charge_ah, direct.charge_ah, "charge");
}

class HistoryTest : public test_support::TempDirTest {
 protected:
  std::int64_t Count(const std::string& sql) { return test_support::Query(path_, sql); }
  std::vector<std::string> SummaryRows() {
    return test_support::Rows(path_,
                              "SELECT * FROM summaries ORDER BY part_id, level, slot, first_n");
  }

  // Spans that start and end inside buckets of every level, and whole ones.
  static std::vector<TimeSpan> Spans(std::int64_t length, std::mt19937_64& random) {
    std::vector<TimeSpan> spans = {
        {0, length + 1}, {-5000, 9999}, {10'000, 20'000}, {3, 80'001}, {79'999, 640'000 + 17}};
    std::uniform_int_distribution<std::int64_t> at(-1000, length + 1000);
    for (int i = 0; i < 60; ++i) {
      std::int64_t a = at(random), b = at(random);
      if (a == b) continue;
      spans.push_back({std::min(a, b), std::max(a, b)});
    }
    return spans;
  }

  const std::string path_ = PathOf("journal.sqlite3");
};

// A run across a range change (mV, then V) with over-range samples, a
// pause and a stretch of noise around 3 V.
void RecordRangeChange(Recorder& r, std::mt19937_64& random) {
  std::normal_distribution<double> noise(0.0, 0.05);
  std::int64_t ms = 0;
  for (int i = 0; i < 1500; ++i, ms += 500)
    r.Sample(ms, i % 97 == 0 ? std::nullopt : std::optional(300.0 + 40 * noise(random)),
             kMillivolts);
  r.Event(RunEventKind::kPause, ms);
  ms += 60'000;
  r.Event(RunEventKind::kResume, ms);
  for (int i = 0; i < 2500; ++i, ms += 400)
    r.Sample(ms, i % 131 == 0 ? std::nullopt : std::optional(3.0 + noise(random)), kVolts);
}

TEST_F(HistoryTest, StatisticsOfAnySpanAreExactAcrossARangeChange) {
  std::mt19937_64 random(7);
  std::vector<Recorded> samples;
  std::vector<std::int64_t> breaks;
  {
    TestJournal journal(path_);
    Recorder r(journal);
    RecordRangeChange(r, random);
    r.Event(RunEventKind::kStop, r.Samples().back().ms + 100);
    samples = r.Samples();
    breaks = r.Breaks();
    ASSERT_EQ(journal.Finish().committed, 4000);
  }
  ASSERT_GT(Count("SELECT count(*) FROM summaries"), 0);
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  HistoryReader history(reader.Database());
  for (const TimeSpan span : Spans(samples.back().ms, random)) {
    SCOPED_TRACE(std::to_string(span.from_ms) + ".." + std::to_string(span.to_ms));
    const StatusOr<SpanStats> stats = history.RunStats(1, "V", span);
    ASSERT_TRUE(stats.ok()) << stats.status().reason();
    EXPECT_EQ(stats->base_unit, "V");
    EXPECT_FALSE(stats->charge_ah.has_value());
    EXPECT_FALSE(stats->scanned);
    ExpectStats(*stats, DirectStats(samples, breaks, span));
  }
}

// A current's charge: trapezoids between neighbours, none across the
// pause, an over-range sample or a clock set back.
TEST_F(HistoryTest, ChargeOfACurrentIsExactAndSkipsGaps) {
  std::mt19937_64 random(11);
  std::vector<Recorded> samples;
  std::vector<std::int64_t> breaks;
  {
    TestJournal journal(path_);
    Recorder r(journal);
    std::uniform_real_distribution<double> current(0.0, 39.99);
    std::int64_t ms = 0;
    for (int i = 0; i < 3000; ++i, ms += 500) {
      if (i == 1000) {
        r.Event(RunEventKind::kLineLost, ms);
        ms += 90'000;
      }
      if (i == 2000) ms -= 30'000;  // the clock set back
      r.Sample(ms, i % 211 == 0 ? std::nullopt : std::optional(current(random)), kMilliamps);
    }
    samples = r.Samples();
    breaks = r.Breaks();
    journal.Event({RunEventKind::kStop, Recorder::At(ms), ""});
  }
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  HistoryReader history(reader.Database());
  for (const TimeSpan span : Spans(samples.back().ms, random)) {
    SCOPED_TRACE(std::to_string(span.from_ms) + ".." + std::to_string(span.to_ms));
    const StatusOr<SpanStats> stats = history.PartStats(1, span);
    ASSERT_TRUE(stats.ok()) << stats.status().reason();
    ASSERT_TRUE(stats->charge_ah.has_value());
    const Direct direct = DirectStats(samples, breaks, span);
    // First and last by number: the clock set back keeps them apart from
    // the earliest and latest time.
    ExpectStats(*stats, direct);
  }
}

// One spike among a million flat samples shows in the column that holds it,
// from the whole run down to a few seconds, and each view reads a few rows
// a column whatever its span.
TEST_F(HistoryTest, ASpikeShowsInTheEnvelopeAtEveryZoom) {
  constexpr std::int64_t kSamples = 1'000'000;
  constexpr std::int64_t kSpike = 654'321;  // its number
  const std::int64_t spike_ms = (kSpike - 1) * 500;
  {
    TestJournal journal(path_);
    Recorder r(journal);
    for (std::int64_t i = 1; i <= kSamples; ++i)
      r.Sample((i - 1) * 500, i == kSpike ? 3.5 : 1.25, kVolts);
    r.Event(RunEventKind::kStop, kSamples * 500);
    ASSERT_EQ(journal.Finish().committed, kSamples);
  }
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  HistoryReader history(reader.Database());
  constexpr int kColumns = 800;
  for (std::int64_t length = kSamples * 500 + 1000; length >= 2000; length /= 3) {
    // The spike a little off the middle, so that the ends cut buckets.
    const TimeSpan span{spike_ms - length / 3 - 7, spike_ms - length / 3 - 7 + length};
    SCOPED_TRACE("span of " + std::to_string(length) + " ms");
    const StatusOr<Envelope> envelope = history.RunEnvelope(1, "V", span, kColumns);
    ASSERT_TRUE(envelope.ok()) << envelope.status().reason();
    EXPECT_FALSE(envelope->scanned);
    // Coarse: a few rows a column. Below a level-0 bucket to a column, the
    // samples: at most the 20 a bucket holds at 500 ms, a column, and the
    // level-0 rows that say which samples those are.
    EXPECT_LE(envelope->rows_read, 21 * kColumns + 64);
    const auto column = static_cast<std::size_t>((spike_ms - span.from_ms) * kColumns / length);
    if (envelope->Points()) {
      const auto spike = std::find_if(envelope->points.begin(), envelope->points.end(),
                                      [&](const EnvelopePoint& p) { return p.ms == spike_ms; });
      ASSERT_NE(spike, envelope->points.end());
      EXPECT_EQ(spike->value, 3.5);
      continue;
    }
    ASSERT_EQ(envelope->columns.size(), static_cast<std::size_t>(kColumns));
    for (std::size_t c = 0; c < envelope->columns.size(); ++c) {
      const EnvelopeColumn& col = envelope->columns[c];
      if (col.count == 0) continue;
      EXPECT_EQ(col.min, 1.25) << "column " << c;
      EXPECT_EQ(col.max, c == column ? 3.5 : 1.25) << "column " << c;
    }
  }
}

// Zoomed in, the samples themselves; no line across a pause, a lost line
// or a clock set back. Zoomed out, the column with the break says so.
TEST_F(HistoryTest, GapsAreNeverJoined) {
  std::int64_t pause_ms = 0, lost_ms = 0;
  {
    TestJournal journal(path_);
    Recorder r(journal);
    std::int64_t ms = 0;
    for (int i = 0; i < 40; ++i, ms += 500) r.Sample(ms, 1.0 + i, kVolts);
    pause_ms = ms;
    r.Event(RunEventKind::kPause, ms);
    ms += 10'000;
    r.Event(RunEventKind::kResume, ms);
    for (int i = 0; i < 40; ++i, ms += 500) r.Sample(ms, 2.0, kVolts);
    lost_ms = ms;
    r.Event(RunEventKind::kLineLost, ms);
    ms += 10'000;
    r.Event(RunEventKind::kLineBack, ms);
    for (int i = 0; i < 40; ++i, ms += 500) r.Sample(ms, 3.0, kVolts);
    ms -= 15'000;  // the clock set back
    for (int i = 0; i < 40; ++i, ms += 500) r.Sample(ms, 4.0, kVolts);
    r.Event(RunEventKind::kStop, ms);
  }
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  HistoryReader history(reader.Database());
  const StatusOr<Envelope> points = history.PartEnvelope(1, {0, 100'000}, 200);
  ASSERT_TRUE(points.ok()) << points.status().reason();
  ASSERT_TRUE(points->Points());
  ASSERT_EQ(points->points.size(), 160u);
  std::vector<std::size_t> unjoined;
  for (std::size_t i = 0; i < points->points.size(); ++i) {
    if (!points->points[i].joined) unjoined.push_back(i);
  }
  // The first point, then after the pause, the lost line and the step back.
  EXPECT_EQ(unjoined, (std::vector<std::size_t>{0, 40, 80, 120}));
  // What the history window draws: a polyline each, none across a gap.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  for (const TracePiece& piece : TracePieces(points->points))
    pieces.emplace_back(piece.first, piece.last);
  EXPECT_EQ(pieces, (std::vector<std::pair<std::size_t, std::size_t>>{
                        {0, 39}, {40, 79}, {80, 119}, {120, 159}}));

  const StatusOr<Envelope> columns = history.PartEnvelope(1, {0, 100'000}, 10);
  ASSERT_TRUE(columns.ok()) << columns.status().reason();
  ASSERT_FALSE(columns->Points());
  for (std::size_t c = 0; c < columns->columns.size(); ++c) {
    const bool expected = c == static_cast<std::size_t>(pause_ms / 10'000) ||
                          c == static_cast<std::size_t>(lost_ms / 10'000);
    EXPECT_EQ(columns->columns[c].gap, expected) << "column " << c;
  }
}

// Recorded while another program holds the journal: samples and summary
// rows wait in the spill. Merged, then merged again from a copy, each row
// is stored once and the figures are the same.
TEST_F(HistoryTest, ASpillMergedTwiceAddsEachSummaryRowOnce) {
  std::vector<Recorded> samples;
  {
    TestJournal journal(path_);
    Recorder r(journal);
    r.Sample(0, 1.0, kVolts);
    ASSERT_TRUE(journal.Flush());
    test_support::LockHolder holder(path_);
    ASSERT_TRUE(holder.Held());
    for (int i = 1; i < 300; ++i) r.Sample(i * 500, 1.0 + (i % 7), kVolts);
    r.Event(RunEventKind::kStop, 300 * 500);
    samples = r.Samples();
    EXPECT_EQ(journal.Finish(200ms).spilled, 299);
  }
  const std::vector<std::string> spills = SpillFiles(path_);
  ASSERT_EQ(spills.size(), 1u);
  const std::string copy = test_support::ReadBytes(spills[0]);
  std::vector<std::string> once;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) test_support::WriteBytes(spills[0], copy);
    TestJournal next(path_);
    ASSERT_TRUE(test_support::PollUntil([&] { return SpillFiles(path_).empty(); }));
    next.Finish();
    const std::vector<std::string> rows = SummaryRows();
    if (round == 0) once = rows;
    EXPECT_EQ(rows, once);
  }
  // 150 s: fourteen level-0 buckets closed by later samples, the last at the stop.
  EXPECT_EQ(Count("SELECT count(*) FROM summaries WHERE level = 0"), 15);
  JournalReader reader;
  ASSERT_TRUE(reader.Open(path_).ok());
  HistoryReader history(reader.Database());
  const StatusOr<SpanStats> stats = history.PartStats(1, {0, 200'000});
  ASSERT_TRUE(stats.ok()) << stats.status().reason();
  ExpectStats(*stats, DirectStats(samples, {}, {0, 200'000}));
}

// The samples of a run with noise, a pause and over-range samples, the
// same every time.
void RecordNoise(Recorder& r, int count) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> noise(12.0, 0.001);
  std::int64_t ms = 0;
  for (int i = 0; i < count; ++i, ms += 500) {
    if (i == count / 2) {
      r.Event(RunEventKind::kPause, ms);
      ms += 20'000;
      r.Event(RunEventKind::kResume, ms);
    }
    r.Sample(ms, i % 50 == 0 ? std::nullopt : std::optional(noise(random)), kVolts);
  }
}

// A writer killed in the middle of a bucket leaves its open buckets
// unwritten: the readers read those samples one by one and the figures are
// the same. Built afterwards, the summaries are the rows a writer that
// stopped the run would have made.
TEST_F(HistoryTest, AKilledWritersRunReadsTheSameAndIsSummarisedAfterwards) {
  constexpr int kSamples = 5000;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No Finish: the writer and its open buckets die with the process.
    auto* journal = new TestJournal(path_);
    Recorder r(*journal);
    RecordNoise(r, kSamples);
    ::_exit(journal->Flush() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The same run, stopped as it should be, in a journal of its own.
  const std::string twin = PathOf("twin.sqlite3");
  std::vector<Recorded> samples;
  std::vector<std::int64_t> breaks;
  {
    TestJournal journal(twin);
    Recorder r(journal);
    RecordNoise(r, kSamples);
    r.Event(RunEventKind::kStop, r.Samples().back().ms + 100);
    samples = r.Samples();
    breaks = r.Breaks();
  }
  ASSERT_EQ(Count("SELECT count(*) FROM samples"), kSamples);
  const std::int64_t killed_rows = Count("SELECT count(*) FROM summaries");
  ASSERT_GT(killed_rows, 0);
  const auto stats_match = [&](const std::string& path) {
    JournalReader reader;
    ASSERT_TRUE(reader.Open(path).ok());
    HistoryReader history(reader.Database());
    std::mt19937_64 random(5);
    for (const TimeSpan span : Spans(samples.back().ms, random)) {
      SCOPED_TRACE(std::to_string(span.from_ms) + ".." + std::to_string(span.to_ms));
      const StatusOr<SpanStats> stats = history.PartStats(1, span);
      ASSERT_TRUE(stats.ok()) << stats.status().reason();
      EXPECT_FALSE(stats->scanned);
      ExpectStats(*stats, DirectStats(samples, breaks, span));
    }
  };
  {
    SCOPED_TRACE("killed");
    stats_match(path_);
  }

  Db db;
  ASSERT_TRUE(db.Open(path_).ok());
  std::vector<std::int64_t> progress;
  const Status built = BuildSummaries(db, 1, [&](std::int64_t done, std::int64_t total) {
    EXPECT_EQ(total, kSamples);
    progress.push_back(done);
  });
  ASSERT_TRUE(built.ok()) << built.reason();
  EXPECT_EQ(progress, std::vector<std::int64_t>{kSamples});
  db.Close();
  EXPECT_GT(Count("SELECT count(*) FROM summaries"), killed_rows);
  EXPECT_EQ(SummaryRows(), test_support::Rows(twin,
                                              "SELECT * FROM summaries ORDER BY part_id,"
                                              " level, slot, first_n"));
  {
    SCOPED_TRACE("built");
    stats_match(path_);
  }
}

// A run without summaries (recorded before them): a reader reads its
// samples, says so, and leaves the file as it was; the builder then makes
// the rows its writer would have made, slice by slice, and refuses a run
// that is being recorded.
TEST_F(HistoryTest, ReadersScanWhereSummariesAreMissingAndTheBuilderMakesThem) {
  constexpr int kSamples = 3 * static_cast<int>(kIndexSlice) / 2;
  std::vector<Recorded> samples;
  std::vector<std::int64_t> breaks;
  {
    TestJournal journal(path_);
    Recorder r(journal);
    RecordNoise(r, kSamples);
    r.Event(RunEventKind::kStop, r.Samples().back().ms + 100);
    samples = r.Samples();
    breaks = r.Breaks();
  }
  const std::vector<std::string> made = SummaryRows();
  ASSERT_FALSE(made.empty());
  ASSERT_EQ(test_support::Exec(path_, "DELETE FROM summaries; PRAGMA wal_checkpoint(TRUNCATE)"),
            "");
  const std::string bytes = test_support::ReadBytes(path_);
  {
    JournalReader reader;
    ASSERT_TRUE(reader.Open(path_).ok());
    HistoryReader history(reader.Database());
    const TimeSpan span{1234, samples.back().ms - 4321};
    const StatusOr<SpanStats> stats = history.PartStats(1, span);
    ASSERT_TRUE(stats.ok()) << stats.status().reason();
    EXPECT_TRUE(stats->scanned);
    ExpectStats(*stats, DirectStats(samples, breaks, span));
    const StatusOr<Envelope> envelope = history.PartEnvelope(1, span, 100);
    ASSERT_TRUE(envelope.ok()) << envelope.status().reason();
    EXPECT_TRUE(envelope->scanned);
  }
  EXPECT_EQ(test_support::ReadBytes(path_), bytes);
  EXPECT_EQ(Count("SELECT count(*) FROM summaries"), 0);

  Db db;
  ASSERT_TRUE(db.Open(path_).ok());
  std::vector<std::int64_t> progress;
  const Status built =
      BuildSummaries(db, 1, [&](std::int64_t done, std::int64_t) { progress.push_back(done); });
  ASSERT_TRUE(built.ok()) << built.reason();
  EXPECT_EQ(progress, (std::vector<std::int64_t>{kIndexSlice, kSamples}));
  // Built again: nothing to do, nothing changes.
  progress.clear();
  ASSERT_TRUE(BuildSummaries(db, 1, [&](std::int64_t done, std::int64_t) {
                progress.push_back(done);
              }).ok());
  EXPECT_TRUE(progress.empty());
  db.Close();
  EXPECT_EQ(SummaryRows(), made);

  // A live run is its writer's to summarise.
  TestJournal live(path_);
  Recorder r(live);
  r.Sample(0, 1.0, kVolts);
  ASSERT_TRUE(live.Flush());
  Db other;
  ASSERT_TRUE(other.Open(path_).ok());
  EXPECT_EQ(BuildSummaries(other, 2, nullptr).code(), Status::Code::kBusy);
}

}  // namespace
}  // namespace ql::journal

namespace ql::journal {
namespace {

// The desktop program's writer finds the runs that lack summaries when it
// opens the journal and builds them between its own commits: the rows are
// the ones their writers made, a run another program records is left to
// it, the writer's own run is stored meanwhile, and a writer not asked to
// (log's) builds none.
TEST_F(HistoryTest, TheDesktopWriterBuildsMissingSummariesBetweenItsCommits) {
  // Two runs: noise across several of the writer's slices, and a range
  // change; kept, though their day is long past.
  constexpr int kSamples = 20'000;
  const JournalSettings keep_all{true, 0, 1024};
  for (int run = 0; run < 2; ++run) {
    TestJournal journal(path_, keep_all);
    Recorder r(journal);
    if (run == 0) {
      RecordNoise(r, kSamples);
    } else {
      for (std::int64_t ms = 0; ms < 30'000; ms += 500) r.Sample(ms, 0.001 * static_cast<double>(ms), kMillivolts);
      for (std::int64_t ms = 30'000; ms < 90'000; ms += 500) r.Sample(ms, 1.5, kVolts);
    }
    r.Event(RunEventKind::kStop, r.Samples().back().ms + 100);
  }
  const std::vector<std::string> made = SummaryRows();
  ASSERT_EQ(test_support::Exec(path_, "DELETE FROM summaries"), "");
  // A run another program records, its buckets open: its writer's.
  TestJournal other(path_, keep_all);
  Recorder live(other);
  live.Sample(0, 1.0, kVolts);
  ASSERT_TRUE(other.Flush());
  ASSERT_TRUE(test_support::PollUntil([&] { return other.Feed().RunId() == 3; }));

  {
    TestJournal plain(path_, keep_all);
    ASSERT_TRUE(plain.Flush());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(plain.Writer().TakeNews().summaries);
  }
  EXPECT_EQ(Count("SELECT count(*) FROM summaries"), 0);
  // Its own run's closed buckets are summarised too; they are not compared.

  TestJournal desktop(path_, keep_all, false, true);
  Recorder mine(desktop);
  std::optional<SummaryNews> last;
  std::int64_t ms = 0;
  ASSERT_TRUE(test_support::PollUntil([&] {
    // Its own run goes on meanwhile.
    mine.Sample(ms += 500, 2.0, kVolts);
    WriterNews news = desktop.Writer().TakeNews();
    for (const std::string& report : news.reports) ADD_FAILURE() << report;
    if (news.summaries) {
      EXPECT_LE(news.summaries->done, news.summaries->total);
      last = news.summaries;
    }
    return last && last->finished;
  })) << (last ? "run " + std::to_string(last->run_id) + ", " + std::to_string(last->done) + " of " +
                     std::to_string(last->total)
               : std::string("no news"));
  EXPECT_EQ(last->runs, 2);
  EXPECT_EQ(test_support::Rows(path_,
                               "SELECT * FROM summaries WHERE part_id IN (SELECT id FROM parts"
                               " WHERE run_id < 3) ORDER BY part_id, level, slot, first_n"),
            made);
  ASSERT_TRUE(desktop.Flush());
  const std::int64_t mine_id = desktop.Feed().RunId();
  EXPECT_EQ(Count("SELECT count(*) FROM samples WHERE id >> 32 IN (SELECT id FROM parts WHERE run_id=" +
                  std::to_string(mine_id) + ")"),
            static_cast<std::int64_t>(mine.Samples().size()));
  EXPECT_TRUE(desktop.Reports().empty());
}

}  // namespace
}  // namespace ql::journal
