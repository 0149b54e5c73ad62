#pragma once
// What a history view asks of a run: the envelope of a span (minimum and
// maximum per pixel column, or the samples themselves when few), and the
// exact statistics of a span. Both read the summaries' coarsest level that
// is fine enough and the samples only at the span's ends and beyond the
// newest summary, so a query costs a few times the columns whatever the
// span. Never writes: where a part's summaries are missing the samples are
// read instead, and the answer says so.
//
// Times are ms from the run's start, as the samples keep them; values are
// in the base unit (a value times its part's factor).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/summary.h"

namespace ql::journal {

// [from_ms, to_ms): ms from the run's start.
struct TimeSpan {
  std::int64_t from_ms = 0;
  std::int64_t to_ms = 0;
};

struct SpanStats {
  std::string base_unit;   // Latin-1
  std::int64_t count = 0;  // samples with a value
  std::int64_t over = 0;   // over-range samples
  double min = 0, max = 0, mean = 0;
  double sd = 0;  // sample standard deviation (n - 1)
  // The first and last sample's time by number; -1 when the span holds none.
  std::int64_t first_ms = -1, last_ms = -1;
  // Charge in A h, for a current: the trapezoids between neighbouring
  // samples, none across a break (pause, line lost, meter silent), an
  // over-range sample or a clock set back.
  std::optional<double> charge_ah;
  // Some summaries were missing and samples were read in their place.
  bool scanned = false;

  std::int64_t DurationMs() const { return first_ms < 0 ? 0 : last_ms - first_ms; }
};

struct EnvelopeColumn {
  std::int64_t count = 0;  // samples with a value
  std::int64_t over = 0;
  double min = 0, max = 0, mean = 0;  // meaningful when count > 0
  bool gap = false;                   // a break lies in the column: join it to neither side
};

struct EnvelopePoint {
  std::int64_t ms = 0;
  std::optional<double> value;  // none: over range
  bool joined = false;          // a line joins it to the point before
};

struct Envelope {
  std::string base_unit;  // Latin-1
  // When the span holds few samples a column: the samples themselves, in
  // number order; else one entry a column.
  std::vector<EnvelopePoint> points;
  std::vector<EnvelopeColumn> columns;
  bool Points() const { return columns.empty(); }
  int level = -1;              // the summaries' level read; -1: samples only
  std::int64_t rows_read = 0;  // summary rows and samples fetched
  bool scanned = false;        // as SpanStats::scanned
};

// The unsummarised samples a part may have before a query says it read
// samples for want of summaries: a live run's open bucket stays below.
inline constexpr std::int64_t kUnsummarisedNote = 4096;

// What a query of a part knows before it reads: its run, its base unit and
// factor, its newest sample's number, how far each level's summaries reach
// and its run's breaks.
struct PartFacts {
  std::int64_t run_id = 0;
  std::int64_t start_us = 0;
  std::string base_unit;  // Latin-1
  double factor = 1.0;
  std::int64_t last_number = 0;
  // The highest sample number each level's rows reach: every sample up to
  // it is in a row of the level.
  std::array<std::int64_t, kSummaryLevels> covered{};
  BreakTimes breaks;
  bool summarised = false;  // the journal's layout has summaries
  // Many samples lie beyond the summaries: they are read one by one.
  bool Scanned() const { return last_number - covered[0] > kUnsummarisedNote; }
};

// NotFound when there is no part `part_id`.
Status ReadPartFacts(Db& db, std::int64_t part_id, PartFacts& facts);

// A span with fewer samples than this a column is drawn as its samples.
inline constexpr std::int64_t kPointsPerColumn = 4;

class HistoryReader {
 public:
  explicit HistoryReader(Db& db) : db_(db) {}

  StatusOr<SpanStats> PartStats(std::int64_t part_id, TimeSpan span);
  // The run's parts in `base_unit` (Latin-1) together: a run that changed
  // range is one trace.
  StatusOr<SpanStats> RunStats(std::int64_t run_id, const std::string& base_unit, TimeSpan span);

  // `columns` > 0 columns of equal width over `span`.
  StatusOr<Envelope> PartEnvelope(std::int64_t part_id, TimeSpan span, int columns);
  StatusOr<Envelope> RunEnvelope(std::int64_t run_id, const std::string& base_unit, TimeSpan span,
                                 int columns);

  // The ids of the run's parts in `base_unit` (Latin-1), in order;
  // NotFound when there is none.
  StatusOr<std::vector<std::int64_t>> PartsOf(std::int64_t run_id, const std::string& base_unit);

 private:
  Db& db_;
};

}  // namespace ql::journal
