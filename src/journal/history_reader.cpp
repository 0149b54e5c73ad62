/*
 * Reads a journal part's samples over a time span, either as exact figures or as a per-column
 * envelope, using summary rows where the journal has them. PartQuery::Load fills the part's facts
 * and prepares the statements, and every other PartQuery call needs it to have run first. Figures
 * and Bin go from the coarsest summary level down to the finest. Each level takes only the samples
 * up to the number it covers, and samples past all levels are scanned one by one. The
 * HistoryReader methods convert part figures into the base unit by the part's factor and pool
 * several parts of a run.
 */
#include "journal/history_reader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>

#include "journal/part_base_unit.h"
#include "journal/run_summaries.h"
#include "journal/schema.h"
#include "journal/summary_index.h"

namespace ql::journal {

namespace {

// ms per hour: a current's area (A ms) in A h.
constexpr double kMsPerHour = 3'600'000.0;

// NULL becomes nullopt rather than 0. The CSV export also reads a NULL value as an over-range
// sample, so this keeps such a sample apart from a zero reading.
std::optional<double> ColumnOptional(sqlite3_stmt* s, int column) {
  if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s, column);
}

// Rounded down, and up, to a multiple of `width`.
std::int64_t FloorTo(std::int64_t ms, std::int64_t width) {
  // Floors toward minus infinity, unlike integer division, which truncates toward zero. With width
  // 10: -5 gives -10, 15 gives 10 and -10 stays -10. Width must be positive.
  return (ms / width - (ms % width < 0 ? 1 : 0)) * width;
}
std::int64_t CeilTo(std::int64_t ms, std::int64_t width) {
  // With width 10, 15 rounds up to 20 and 20 stays 20.
  const std::int64_t floor = FloorTo(ms, width);
  return floor == ms ? ms : floor + width;
}

// Spans are half open: from_ms is inside and to_ms is not.
bool Inside(const TimeSpan& span, std::int64_t ms) { return ms >= span.from_ms && ms < span.to_ms; }

// One closed bucket as read back.
struct Row {
  // The bucket's index at its level: it covers [slot * width, (slot + 1) * width).
  std::int64_t slot = 0;
  Summary figures;
};

// Wide enough for a span's ms times its columns, whatever the journal holds.
__extension__ using Wide = __int128;

// The columns of an envelope: which one a time falls in.
class Columns {
 public:
  Columns(TimeSpan span, int count) : span_(span), count_(count) {}
  // For the span [0, 1000) with 4 columns, ms 250 gives 1000 / 1000 = column 1 and ms 999 gives
  // column 3. Times outside the span are clamped into the edge columns.
  int Of(std::int64_t ms) const {
    const auto offset = static_cast<Wide>(ms - span_.from_ms) * count_;
    const auto column = static_cast<std::int64_t>(offset / (span_.to_ms - span_.from_ms));
    return static_cast<int>(std::clamp<std::int64_t>(column, 0, count_ - 1));
  }
  // Where column `column` begins.
  std::int64_t Start(int column) const {
    const auto offset = static_cast<Wide>(span_.to_ms - span_.from_ms) * column;
    // Rounding up makes Start the first ms that Of maps to this column. For the span [0, 10) with
    // 3 columns, Start(1) = 12 / 3 = 4 and Of(4) = 1, while Of(3) = 0.
    return span_.from_ms + static_cast<std::int64_t>((offset + count_ - 1) / count_);
  }
  int Count() const { return count_; }
  std::int64_t From() const { return span_.from_ms; }
  std::int64_t Length() const { return span_.to_ms - span_.from_ms; }

 private:
  TimeSpan span_;
  int count_;
};

// The queries of one part.
class PartQuery {
 public:
  explicit PartQuery(Db& db) : db_(db) {}

  Status Load(std::int64_t part_id);

  // The exact figures (part's unit) of the samples in `span`.
  StatusOr<Summary> Figures(TimeSpan span);
  // Per column figures (part's unit), and the samples themselves (part's
  // unit) while there are at most `max_points`.
  struct Binned {
    // The pooled figures of each column, one per column.
    std::vector<Summary> columns;
    std::vector<EnvelopePoint> points;
    // Becomes false, and points is cleared, once the samples in the span number more than
    // max_points. It also starts false whenever summary rows are used.
    bool points_fit = true;
    // True for each column that holds a break time of the run.
    std::vector<bool> gaps;
    // The coarsest level used, or -1 when even level 0's buckets are wider than a column.
    int level = -1;
  };
  StatusOr<Binned> Bin(TimeSpan span, int columns, std::int64_t max_points);

  const std::string& BaseUnit() const { return facts_.base_unit; }
  double Factor() const { return facts_.factor; }
  std::int64_t RowsRead() const { return rows_read_; }
  bool Scanned() const { return facts_.Scanned(); }

 private:
  // Reads the rows of `level` with slots in [from_slot, to_slot) and sample numbers in (lo, hi],
  // ordered by slot. Each row read counts in rows_read_.
  Status Rows(int level, std::int64_t from_slot, std::int64_t to_slot, std::int64_t lo,
              std::int64_t hi, std::vector<Row>& out);
  // Pools the rows of `level` in the whole buckets of `span` whose samples'
  // numbers lie in (lo, hi] into the column of each bucket's middle (a
  // bucket is no wider than a column). Summed up by SQLite, column by
  // column: a view of a whole run reads thousands of rows.
  Status PoolRows(int level, TimeSpan span, std::int64_t lo, std::int64_t hi,
                  const Columns& columns, std::vector<Summary>& pooled);
  // Passes each sample numbered first_n to last_n, inclusive, to `take`, in number order.
  Status Scan(std::int64_t first_n, std::int64_t last_n,
              const std::function<void(const SummarySample&)>& take);
  // The samples of numbers [first_n, last_n] in `span`, as stretches
  // consecutive by number.
  Status ScanPieces(std::int64_t first_n, std::int64_t last_n, TimeSpan span,
                    std::vector<Summary>& pieces);
  // The samples in `span` whose numbers lie in (lo, hi], which rows of
  // `level` and finer cover: whole buckets from rows, partial ones from
  // finer levels and, below level 0, from the samples.
  Status Query(int level, TimeSpan span, std::int64_t lo, std::int64_t hi,
               std::vector<Summary>& pieces);
  // The figures of `pieces` in number order.
  Summary InNumberOrder(std::vector<Summary>& pieces) const;

  // The statements are prepared once in Load and reset after each use. rows_ and pool_rows_ stay
  // null without summaries, and Rows and PoolRows then return nothing.
  Db& db_;
  std::int64_t id_ = 0;
  PartFacts facts_;
  std::int64_t rows_read_ = 0;
  std::unique_ptr<Statement> rows_;
  std::unique_ptr<Statement> pool_rows_;
  std::unique_ptr<Statement> samples_;
};

}  // namespace

// A layout 1 journal selects NULL base columns, and PartBaseUnit then works the base unit out from
// the unit alone.
Status ReadPartFacts(Db& db, std::int64_t part_id, PartFacts& facts) {
  const bool based = db.Layout() >= 2;
  Statement q(db,
              based ? "SELECT p.run_id, r.start_us, p.unit, p.base_unit, p.factor FROM parts p"
                      " JOIN runs r ON r.id = p.run_id WHERE p.id=?"
                    : "SELECT p.run_id, r.start_us, p.unit, NULL, NULL FROM parts p"
                      " JOIN runs r ON r.id = p.run_id WHERE p.id=?");
  if (!q.Ok()) return db.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, part_id);
  const int rc = sqlite3_step(q.Get());
  if (rc == SQLITE_DONE)
    return Status::NotFound("no part " + std::to_string(part_id) + " in the journal");
  if (rc != SQLITE_ROW) return db.Failure("cannot read the journal's parts");
  // Clears everything first, so nothing from an earlier part survives in a reused PartFacts.
  facts = PartFacts{};
  facts.run_id = sqlite3_column_int64(q.Get(), 0);
  facts.start_us = sqlite3_column_int64(q.Get(), 1);
  ql::BaseUnit base = PartBaseUnit(q.Get(), 2, 3);
  facts.base_unit = std::move(base.unit);
  facts.factor = base.factor;

  // A part's samples have keys strictly between after and before. A sample's number is its key
  // minus after.
  const SampleKeys keys = KeysOfPart(part_id);
  Statement last(db, "SELECT max(id) FROM samples WHERE id > ? AND id < ?");
  if (!last.Ok()) return db.Failure("cannot read the journal's samples");
  sqlite3_bind_int64(last.Get(), 1, keys.after);
  sqlite3_bind_int64(last.Get(), 2, keys.before);
  if (sqlite3_step(last.Get()) != SQLITE_ROW) return db.Failure("cannot read the journal's samples");
  // max() over no rows is NULL, so a part without samples keeps PartFacts's default last_number.
  if (sqlite3_column_type(last.Get(), 0) != SQLITE_NULL)
    facts.last_number = sqlite3_column_int64(last.Get(), 0) - keys.after;

  if (Status read = ReadBreakTimes(db, facts.run_id, facts.start_us, facts.breaks); !read.ok())
    return read;
  // Summaries exist from layout 3 on.
  facts.summarised = db.Layout() >= 3;
  if (!facts.summarised) return Status::Ok();  // no summaries: every sample is read
  Statement covered(db, "SELECT max(last_n) FROM summaries WHERE part_id=? AND level=?");
  if (!covered.Ok()) return db.Failure("cannot read the journal's summaries");
  // covered[level] is the highest sample number that the level's rows reach. For a level with no
  // rows, max() is NULL, which SQLite reads as 0, meaning nothing is covered.
  for (int level = 0; level < kSummaryLevels; ++level) {
    sqlite3_bind_int64(covered.Get(), 1, part_id);
    sqlite3_bind_int(covered.Get(), 2, level);
    if (sqlite3_step(covered.Get()) != SQLITE_ROW)
      return db.Failure("cannot read the journal's summaries");
    facts.covered[static_cast<std::size_t>(level)] = sqlite3_column_int64(covered.Get(), 0);
    // Reset so the statement can step again with the next level's bindings.
    sqlite3_reset(covered.Get());
  }
  return Status::Ok();
}

namespace {

Status PartQuery::Load(std::int64_t part_id) {
  id_ = part_id;
  if (Status read = ReadPartFacts(db_, part_id, facts_); !read.ok()) return read;
  samples_ = std::make_unique<Statement>(
      db_, "SELECT id, ms, value FROM samples WHERE id >= ? AND id <= ? ORDER BY id");
  if (!samples_->Ok()) return db_.Failure("cannot read the journal's samples");
  if (!facts_.summarised) return Status::Ok();
  // Numbered parameters let the same bindings serve each call. Ordering by slot keeps rows of one
  // bucket together.
  rows_ = std::make_unique<Statement>(
      db_,
      "SELECT slot, first_n, last_n, first_ms, last_ms, first_value, last_value, count, over,"
      " min, max, mean, m2, area FROM summaries WHERE part_id=?1 AND level=?2 AND slot>=?3"
      " AND slot<?4 AND first_n>?5 AND last_n<=?6 ORDER BY slot, first_n");
  if (!rows_->Ok()) return db_.Failure("cannot read the journal's summaries");
  // col is the column of the bucket's middle: (slot * width + width / 2 - from) * count / length,
  // in SQLite integers. With width 1000, slot 3, from 0, 10 columns and length 10000, this gives
  // 3500 * 10 / 10000 = 3. sum(mean * count) carries the totals that the weighted mean needs.
  // count(*) is the number of rows pooled.
  pool_rows_ = std::make_unique<Statement>(
      db_,
      "SELECT (slot * ?7 + ?7 / 2 - ?8) * ?9 / ?10 AS col, sum(count), sum(over), min(min),"
      " max(max), sum(mean * count), count(*) FROM summaries WHERE part_id=?1 AND level=?2"
      " AND slot>=?3 AND slot<?4 AND first_n>?5 AND last_n<=?6 GROUP BY col");
  if (!pool_rows_->Ok()) return db_.Failure("cannot read the journal's summaries");
  return Status::Ok();
}

Status PartQuery::Rows(int level, std::int64_t from_slot, std::int64_t to_slot, std::int64_t lo,
                       std::int64_t hi, std::vector<Row>& out) {
  // An empty slot or number range returns nothing without touching the statement.
  if (!rows_ || lo >= hi || from_slot >= to_slot) return Status::Ok();
  sqlite3_stmt* s = rows_->Get();
  sqlite3_bind_int64(s, 1, id_);
  sqlite3_bind_int(s, 2, level);
  sqlite3_bind_int64(s, 3, from_slot);
  sqlite3_bind_int64(s, 4, to_slot);
  sqlite3_bind_int64(s, 5, lo);
  sqlite3_bind_int64(s, 6, hi);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    Row row;
    row.slot = sqlite3_column_int64(s, 0);
    Summary& f = row.figures;
    f.first = {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 3), ColumnOptional(s, 5)};
    f.last = {sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 4), ColumnOptional(s, 6)};
    f.count = sqlite3_column_int64(s, 7);
    f.over = sqlite3_column_int64(s, 8);
    f.min = sqlite3_column_double(s, 9);
    f.max = sqlite3_column_double(s, 10);
    f.mean = sqlite3_column_double(s, 11);
    f.m2 = sqlite3_column_double(s, 12);
    f.area = sqlite3_column_double(s, 13);
    out.push_back(row);
    ++rows_read_;
  }
  // Reset comes before the check, so the statement can be reused even after a failed step.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's summaries");
  return Status::Ok();
}

Status PartQuery::PoolRows(int level, TimeSpan span, std::int64_t lo, std::int64_t hi,
                           const Columns& columns, std::vector<Summary>& pooled) {
  const std::int64_t width = SummaryWidthMs(level);
  if (!pool_rows_ || lo >= hi || span.from_ms >= span.to_ms) return Status::Ok();
  sqlite3_stmt* s = pool_rows_->Get();
  sqlite3_bind_int64(s, 1, id_);
  sqlite3_bind_int(s, 2, level);
  // PoolRows gets spans aligned to `width`, so both divisions are exact slot bounds.
  sqlite3_bind_int64(s, 3, span.from_ms / width);
  sqlite3_bind_int64(s, 4, span.to_ms / width);
  sqlite3_bind_int64(s, 5, lo);
  sqlite3_bind_int64(s, 6, hi);
  sqlite3_bind_int64(s, 7, width);
  sqlite3_bind_int64(s, 8, columns.From());
  sqlite3_bind_int64(s, 9, columns.Count());
  sqlite3_bind_int64(s, 10, columns.Length());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t column =
        std::clamp<std::int64_t>(sqlite3_column_int64(s, 0), 0, columns.Count() - 1);
    Summary figures;
    figures.count = sqlite3_column_int64(s, 1);
    figures.over = sqlite3_column_int64(s, 2);
    // A group with no counted samples keeps Summary's default min, max and mean, and nothing is
    // divided by zero.
    if (figures.count > 0) {
      figures.min = sqlite3_column_double(s, 3);
      figures.max = sqlite3_column_double(s, 4);
      // The weighted mean: rows of mean 2 over 10 samples and mean 5 over 30 give (20 + 150) / 40
      // = 4.25.
      figures.mean = sqlite3_column_double(s, 5) / static_cast<double>(figures.count);
    }
    // Counts the summary rows behind the group, not the group itself.
    rows_read_ += sqlite3_column_int64(s, 6);
    pooled[static_cast<std::size_t>(column)].Pool(figures);
  }
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's summaries");
  return Status::Ok();
}

Status PartQuery::Scan(std::int64_t first_n, std::int64_t last_n,
                       const std::function<void(const SummarySample&)>& take) {
  if (first_n > last_n) return Status::Ok();
  const SampleKeys keys = KeysOfPart(id_);
  sqlite3_stmt* s = samples_->Get();
  // Numbers become keys by adding keys.after, the inverse of the subtraction below.
  sqlite3_bind_int64(s, 1, keys.after + first_n);
  sqlite3_bind_int64(s, 2, keys.after + last_n);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    ++rows_read_;
    take({sqlite3_column_int64(s, 0) - keys.after, sqlite3_column_int64(s, 1),
          ColumnOptional(s, 2)});
  }
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's samples");
  return Status::Ok();
}

Status PartQuery::ScanPieces(std::int64_t first_n, std::int64_t last_n, TimeSpan span,
                             std::vector<Summary>& pieces) {
  // open tells whether the previous sample was inside the span. A sample outside closes the piece,
  // so each piece is consecutive by number: inside samples 5, 6 and 8 around an outside 7 give the
  // pieces {5, 6} and {8}.
  bool open = false;
  return Scan(first_n, last_n, [&](const SummarySample& sample) {
    if (!Inside(span, sample.ms)) {
      open = false;
      return;
    }
    if (!open) pieces.emplace_back();
    open = true;
    pieces.back().Add(sample, facts_.breaks);
  });
}

Status PartQuery::Query(int level, TimeSpan span, std::int64_t lo, std::int64_t hi,
                        std::vector<Summary>& pieces) {
  if (span.from_ms >= span.to_ms || lo >= hi) return Status::Ok();
  const std::int64_t width = SummaryWidthMs(level);
  std::vector<Row> rows;
  if (level == 0) {
    // The last slot is taken from to_ms - 1 because to_ms itself is outside the span. The + 1
    // makes the bound exclusive.
    const std::int64_t from = SummarySlot(span.from_ms, 0);
    const std::int64_t to = SummarySlot(span.to_ms - 1, 0) + 1;
    if (Status read = Rows(0, from, to, lo, hi, rows); !read.ok()) return read;
    for (const Row& row : rows) {
      // With width 1000 and span [1500, 4000), slot 1 starts at 1000 and is partial, so its
      // samples are scanned. Slots 2 and 3 are whole and are taken as they are.
      const bool whole = row.slot * width >= span.from_ms && (row.slot + 1) * width <= span.to_ms;
      if (whole) {
        pieces.push_back(row.figures);
      } else if (Status scanned =
                     ScanPieces(row.figures.first.number, row.figures.last.number, span, pieces);
                 !scanned.ok()) {
        return scanned;
      }
    }
    return Status::Ok();
  }
  // The aligned middle [begin, end) comes from this level, and the two ends go to the next finer
  // level. With width 1000 and span [1500, 4200), slots 2 and 3 are read, and [1500, 2000) and
  // [4000, 4200) recurse.
  const std::int64_t begin = CeilTo(span.from_ms, width);
  const std::int64_t end = FloorTo(span.to_ms, width);
  // No whole bucket fits inside the span, so the whole span goes one level finer.
  if (begin >= end) return Query(level - 1, span, lo, hi, pieces);
  if (Status read = Rows(level, begin / width, end / width, lo, hi, rows); !read.ok()) return read;
  for (const Row& row : rows) pieces.push_back(row.figures);
  if (Status head = Query(level - 1, {span.from_ms, begin}, lo, hi, pieces); !head.ok())
    return head;
  return Query(level - 1, {end, span.to_ms}, lo, hi, pieces);
}

Summary PartQuery::InNumberOrder(std::vector<Summary>& pieces) const {
  // Pieces arrive in recursion order, the middle first and the ends after it, so they are sorted
  // by first number before being appended.
  std::sort(pieces.begin(), pieces.end(),
            [](const Summary& a, const Summary& b) { return a.first.number < b.first.number; });
  Summary all;
  for (const Summary& piece : pieces) all.Append(piece, facts_.breaks);
  return all;
}

StatusOr<Summary> PartQuery::Figures(TimeSpan span) {
  std::vector<Summary> pieces;
  // Each level's rows where they reach furthest, finer ones beyond them.
  std::int64_t lo = 0;
  for (int level = kSummaryLevels - 1; level >= 0; --level) {
    // std::max keeps hi from falling below lo when a finer level covers less than a coarser one.
    // That level's range is then empty.
    const std::int64_t hi = std::max(lo, facts_.covered[static_cast<std::size_t>(level)]);
    if (Status done = Query(level, span, lo, hi, pieces); !done.ok()) return done;
    lo = hi;
  }
  // Samples past the finest level's coverage are read one by one.
  if (Status tail = ScanPieces(lo + 1, facts_.last_number, span, pieces); !tail.ok()) return tail;
  return InNumberOrder(pieces);
}

StatusOr<PartQuery::Binned> PartQuery::Bin(TimeSpan span, int count, std::int64_t max_points) {
  const Columns columns(span, count);
  Binned binned;
  binned.columns.resize(static_cast<std::size_t>(count));
  binned.gaps.resize(static_cast<std::size_t>(count));
  // A break time inside the span marks its column.
  for (const std::int64_t ms : facts_.breaks.Times()) {
    if (Inside(span, ms)) binned.gaps[static_cast<std::size_t>(columns.Of(ms))] = true;
  }
  const auto pool = [&](std::int64_t ms, const Summary& figures) {
    binned.columns[static_cast<std::size_t>(columns.Of(ms))].Pool(figures);
  };
  // The coarsest level whose buckets are no wider than a column.
  const std::int64_t length = span.to_ms - span.from_ms;
  int level = kSummaryLevels - 1;
  while (level >= 0 && SummaryWidthMs(level) * count > length) --level;
  binned.level = level;

  // The samples read one by one: below level 0, and beyond the rows.
  std::optional<SummarySample> previous;
  // A point joins only a sample that was itself inside the span, and only where Joined allows it.
  bool previous_inside = false;
  const auto take = [&](const SummarySample& sample) {
    const bool inside = Inside(span, sample.ms);
    if (inside) {
      Summary one;
      one.Add(sample, facts_.breaks);
      pool(sample.ms, one);
      // When a sample would go past max_points, the points gathered so far are dropped and no more
      // are gathered. The columns still pool every sample.
      if (binned.points_fit && static_cast<std::int64_t>(binned.points.size()) >= max_points) {
        binned.points_fit = false;
        binned.points.clear();
      }
      if (binned.points_fit) {
        const bool joined = previous && previous_inside && Joined(*previous, sample, facts_.breaks);
        binned.points.push_back({sample.ms, sample.value, joined});
      }
    }
    // Updated for outside samples too, so the first sample after a stretch outside the span does
    // not join.
    previous = sample;
    previous_inside = inside;
  };

  std::int64_t lo = 0;
  // The span is too short for any level's buckets, so the samples themselves are read. Level 0's
  // rows only tell which numbers have a bucket touching the span, and take drops the samples
  // outside it.
  if (level < 0) {
    // Level 0's rows say which samples lie in the span.
    std::vector<Row> rows;
    const std::int64_t from = SummarySlot(span.from_ms, 0);
    const std::int64_t to = SummarySlot(span.to_ms - 1, 0) + 1;
    if (Status read = Rows(0, from, to, 0, facts_.covered[0], rows); !read.ok()) return read;
    // Number order lets take compare each sample with the one just before it.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      return a.figures.first.number < b.figures.first.number;
    });
    for (const Row& row : rows) {
      if (Status scanned = Scan(row.figures.first.number, row.figures.last.number, take);
          !scanned.ok())
        return scanned;
    }
    lo = facts_.covered[0];
  } else {
    // Points are never built from summaries, so once a level is used only columns are returned.
    binned.points_fit = false;
    // Each band from the chosen level down to 0 covers the sample numbers (lo, hi], as in Figures.
    for (int band = level; band >= 0; --band) {
      const std::int64_t hi = std::max(lo, facts_.covered[static_cast<std::size_t>(band)]);
      const std::int64_t width = SummaryWidthMs(band);
      // begin is clamped to the span's end and end is kept at least begin. When no whole bucket
      // fits, the middle is empty and the two ends cover the span.
      const std::int64_t begin = std::min(CeilTo(span.from_ms, width), span.to_ms);
      const std::int64_t end = std::max(FloorTo(span.to_ms, width), begin);
      if (Status read = PoolRows(band, {begin, end}, lo, hi, columns, binned.columns); !read.ok())
        return read;
      // The partial buckets at the ends, column by column.
      for (const TimeSpan end_span : {TimeSpan{span.from_ms, begin}, TimeSpan{end, span.to_ms}}) {
        for (std::int64_t from = end_span.from_ms; from < end_span.to_ms;) {
          const int column = columns.Of(from);
          const std::int64_t to = column + 1 < count
                                      ? std::min(end_span.to_ms, columns.Start(column + 1))
                                      : end_span.to_ms;
          std::vector<Summary> pieces;
          // The ends are shorter than a bucket of this band, so Query drops to finer levels, or
          // scans samples at level 0.
          if (Status done = Query(band, {from, to}, lo, hi, pieces); !done.ok()) return done;
          for (const Summary& piece : pieces)
            binned.columns[static_cast<std::size_t>(column)].Pool(piece);
          from = to;
        }
      }
      lo = hi;
    }
  }
  // Samples past the last coverage used are read one by one and still pool into columns, including
  // after level < 0.
  if (Status tail = Scan(lo + 1, facts_.last_number, take); !tail.ok()) return tail;
  return binned;
}

// The times come only from non-empty figures. Charge is only given for amperes, for example an
// area of 7,200,000 A ms gives 2 Ah.
SpanStats StatsOf(const Summary& figures, const std::string& base_unit, bool scanned) {
  SpanStats stats;
  stats.base_unit = base_unit;
  stats.count = figures.count;
  stats.over = figures.over;
  stats.min = figures.min;
  stats.max = figures.max;
  stats.mean = figures.mean;
  stats.sd = figures.StandardDeviation();
  if (!figures.Empty()) {
    stats.first_ms = figures.first.ms;
    stats.last_ms = figures.last.ms;
  }
  if (base_unit == "A") stats.charge_ah = figures.area / kMsPerHour;
  stats.scanned = scanned;
  return stats;
}

// An empty span, where from equals to, is refused as well.
Status CheckSpan(TimeSpan span) {
  if (span.from_ms >= span.to_ms) return Status::Invalid("the span ends before it begins");
  return Status::Ok();
}

}  // namespace

// Keeps the parts whose base unit, read or derived as in ReadPartFacts, equals base_unit. Finding
// no such part is NotFound.
StatusOr<std::vector<std::int64_t>> HistoryReader::PartsOf(std::int64_t run_id,
                                                           const std::string& base_unit) {
  const bool based = db_.Layout() >= 2;
  Statement q(db_, based ? "SELECT id, unit, base_unit, factor FROM parts WHERE run_id=?"
                                    " ORDER BY seq"
                                  : "SELECT id, unit, NULL, NULL FROM parts WHERE run_id=?"
                                    " ORDER BY seq");
  if (!q.Ok()) return db_.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  std::vector<std::int64_t> parts;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    if (PartBaseUnit(q.Get(), 1, 2).unit == base_unit)
      parts.push_back(sqlite3_column_int64(q.Get(), 0));
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's parts");
  if (parts.empty())
    return Status::NotFound("run " + std::to_string(run_id) + " has no part in " + base_unit);
  return parts;
}

StatusOr<SpanStats> HistoryReader::PartStats(std::int64_t part_id, TimeSpan span) {
  if (Status valid = CheckSpan(span); !valid.ok()) return valid;
  PartQuery part(db_);
  if (Status loaded = part.Load(part_id); !loaded.ok()) return loaded;
  const StatusOr<Summary> figures = part.Figures(span);
  if (!figures.ok()) return figures.status();
  // The figures are scaled into the base unit by the part's factor before the stats are taken.
  return StatsOf(figures->Scaled(part.Factor()), part.BaseUnit(), part.Scanned());
}

StatusOr<SpanStats> HistoryReader::RunStats(std::int64_t run_id, const std::string& base_unit,
                                            TimeSpan span) {
  if (Status valid = CheckSpan(span); !valid.ok()) return valid;
  const StatusOr<std::vector<std::int64_t>> parts = PartsOf(run_id, base_unit);
  if (!parts.ok()) return parts.status();
  Summary all;
  bool scanned = false;
  for (const std::int64_t part_id : *parts) {
    PartQuery part(db_);
    if (Status loaded = part.Load(part_id); !loaded.ok()) return loaded;
    const StatusOr<Summary> figures = part.Figures(span);
    if (!figures.ok()) return figures.status();
    // Parts never join: the seam between two adds no charge.
    all.Append(figures->Scaled(part.Factor()), BreakTimes{});
    // True when any part was read without summaries.
    scanned = scanned || part.Scanned();
  }
  return StatsOf(all, base_unit, scanned);
}

namespace {

// The envelope of `parts` together, in `base_unit`.
StatusOr<Envelope> EnvelopeOfParts(Db& db, const std::vector<std::int64_t>& parts, TimeSpan span,
                                   int columns) {
  if (Status valid = CheckSpan(span); !valid.ok()) return valid;
  if (columns < 1) return Status::Invalid("an envelope needs a column at least");
  // The point limit applies to all parts together, not to each part.
  const std::int64_t max_points = kPointsPerColumn * columns;
  Envelope envelope;
  std::vector<Summary> pooled(static_cast<std::size_t>(columns));
  std::vector<bool> gaps(static_cast<std::size_t>(columns));
  bool points_fit = true;
  for (const std::int64_t part_id : parts) {
    PartQuery part(db);
    if (Status loaded = part.Load(part_id); !loaded.ok()) return loaded;
    StatusOr<PartQuery::Binned> binned = part.Bin(span, columns, max_points);
    if (!binned.ok()) return binned.status();
    // PartsOf gives parts of one base unit, so the last part's base unit stands for all of them.
    envelope.base_unit = part.BaseUnit();
    // Reports the coarsest level that any part used.
    envelope.level = std::max(envelope.level, binned->level);
    envelope.rows_read += part.RowsRead();
    envelope.scanned = envelope.scanned || part.Scanned();
    for (std::size_t c = 0; c < pooled.size(); ++c) {
      pooled[c].Pool(binned->columns[c].Scaled(part.Factor()));
      gaps[c] = gaps[c] || binned->gaps[c];
    }
    // Stays false once false. Later parts still pool into the columns but add no points.
    points_fit =
        points_fit && binned->points_fit &&
        static_cast<std::int64_t>(envelope.points.size() + binned->points.size()) <= max_points;
    if (!points_fit) continue;
    for (EnvelopePoint& point : binned->points) {
      if (point.value) *point.value *= part.Factor();
      envelope.points.push_back(point);
    }
  }
  // The envelope carries either points or columns, never both. Columns are only built when the
  // points did not fit.
  if (points_fit) return envelope;
  envelope.points.clear();
  for (std::size_t c = 0; c < pooled.size(); ++c) {
    const Summary& f = pooled[c];
    // Only count, over, min, max and mean reach a column, plus the gap flag; the spread and area
    // stay behind.
    envelope.columns.push_back({f.count, f.over, f.min, f.max, f.mean, gaps[c]});
  }
  return envelope;
}

}  // namespace

StatusOr<Envelope> HistoryReader::PartEnvelope(std::int64_t part_id, TimeSpan span, int columns) {
  // A single part goes through the same path as a run's parts.
  return EnvelopeOfParts(db_, {part_id}, span, columns);
}

StatusOr<Envelope> HistoryReader::RunEnvelope(std::int64_t run_id, const std::string& base_unit,
                                              TimeSpan span, int columns) {
  // Fails with PartsOf's status when the run has no part in base_unit.
  const StatusOr<std::vector<std::int64_t>> parts = PartsOf(run_id, base_unit);
  if (!parts.ok()) return parts.status();
  return EnvelopeOfParts(db_, *parts, span, columns);
}

}  // namespace ql::journal
