#include "journal/csv_export.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "base/latin1.h"
#include "journal/journal_reader.h"
#include "journal/part_base_unit.h"
#include "journal/schema.h"
#include "journal/stored_line.h"

namespace ql::journal {

namespace {

// ISO 8601 times of consecutive samples: the date and the offset change
// once a day at most, so they are formatted once per day, and the time of
// day is written digit by digit.
class TimeColumn {
 public:
  void Write(CsvRows& rows, std::int64_t utc_us, std::int32_t offset_s) {
    constexpr std::int64_t kSecondsPerDay = 86'400;
    // The offset joins whole seconds: added to microseconds it may overflow.
    const std::int64_t second = FloorDiv<1'000'000>(utc_us) + offset_s;
    const std::int64_t day = FloorDiv<kSecondsPerDay>(second);
    if (day != day_ || offset_s != offset_s_ || date_.empty()) {
      // IsoTime's date and offset hold all day; cut at the 'T' and after the
      // milliseconds, as a year may have other than four digits.
      const std::string iso = IsoTime(utc_us, offset_s);
      date_ = iso.substr(0, iso.find('T') + 1);
      offset_ = iso.substr(iso.find('.') + 4);
      day_ = day;
      offset_s_ = offset_s;
    }
    const auto of_day = static_cast<int>(second - day * kSecondsPerDay);
    const auto ms = static_cast<int>((utc_us % 1'000'000 + 1'000'000) % 1'000'000 / 1000);
    char time[12];
    const int fields[] = {of_day / 3600, of_day / 60 % 60, of_day % 60};
    for (std::size_t i = 0; i < 3; ++i) {
      time[3 * i] = static_cast<char>('0' + fields[i] / 10);
      time[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
      time[3 * i + 2] = i < 2 ? ':' : '.';
    }
    time[9] = static_cast<char>('0' + ms / 100);
    time[10] = static_cast<char>('0' + ms / 10 % 10);
    time[11] = static_cast<char>('0' + ms % 10);
    text_ = date_;
    text_.append(time, sizeof time);
    text_ += offset_;
    rows.Plain(text_);
  }

 private:
  std::int64_t day_ = 0;
  std::int32_t offset_s_ = 0;
  std::string date_, offset_, text_;
};

// Bytes of a CSV row, to make room for a whole export at once.
constexpr std::size_t kRowBytes = 64;
// The most room taken ahead: the count comes from the samples' keys, which
// a damaged journal may put anywhere; a longer text grows as it is written.
constexpr std::size_t kMostRowsReserved = 4'000'000;

struct PartRow {
  std::int64_t id = 0;
  int seq = 0;
  std::string unit, function;  // UTF-8, as stored
  std::string base_unit;       // UTF-8
  double factor = 1.0;
};

// One part's rows; the failure when the journal cannot be read.
Status AppendPartRows(Db& db, std::int64_t run_id, std::int64_t start_us, const PartRow& part,
                      TimeSpan span, TimeColumn& time, CsvRows& rows) {
  // In the order of their keys, so the table itself gives the order.
  Statement q(db.Handle(),
              "SELECT ms, utc_offset_s, value FROM samples WHERE id > ? AND id < ?"
              " AND (? OR (ms >= ? AND ms < ?)) ORDER BY id");
  if (!q.Ok()) {
    return db.Failure("cannot read the journal");
  }
  sqlite3_stmt* s = q.Get();
  const SampleKeys keys = KeysOfPart(part.id);
  sqlite3_bind_int64(s, 1, keys.after);
  sqlite3_bind_int64(s, 2, keys.before);
  // The whole run keeps even a damaged time, which the export reports.
  const bool whole = span.from_ms == kWholeRun.from_ms && span.to_ms == kWholeRun.to_ms;
  sqlite3_bind_int(s, 3, whole ? 1 : 0);
  sqlite3_bind_int64(s, 4, span.from_ms);
  sqlite3_bind_int64(s, 5, span.to_ms);
  char seq[16];
  const std::string_view seq_text(
      seq, static_cast<std::size_t>(std::to_chars(seq, seq + sizeof seq, part.seq).ptr - seq));
  const std::string unit = rows.Quoted(part.unit);
  const std::string function = rows.Quoted(part.function);
  const std::string base_unit = rows.Quoted(part.base_unit);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t ms = sqlite3_column_int64(s, 0);
    const std::optional<std::int64_t> utc_us = SampleUtcUs(start_us, ms);
    if (!utc_us) {
      return Status::Invalid("run " + std::to_string(run_id) +
                             " is damaged: a sample's time is out of range");
    }
    time.Write(rows, *utc_us, sqlite3_column_int(s, 1));
    rows.Number(static_cast<double>(ms) / 1000.0);
    const bool over = sqlite3_column_type(s, 2) == SQLITE_NULL;
    if (over) {
      rows.Plain({});
    } else {
      rows.Number(sqlite3_column_double(s, 2));
    }
    rows.Plain(over ? "yes" : "no");
    rows.Plain(unit);
    rows.Plain(function);
    rows.Plain(seq_text);
    if (over) {
      rows.Plain({});
    } else {
      rows.Number(sqlite3_column_double(s, 2) * part.factor);
    }
    rows.Plain(base_unit);
    rows.EndRow();
  }
  if (rc != SQLITE_DONE) {
    return db.Failure("cannot read the journal");
  }
  return Status::Ok();
}

}  // namespace

StatusOr<std::string> ExportRunCsv(Db& db, std::int64_t run_id, int part_seq,
                                   const CsvChoices& choices, TimeSpan span) {
  std::int64_t start_us = 0;
  std::vector<PartRow> parts;
  {
    Statement run(db.Handle(), "SELECT start_us FROM runs WHERE id=?");
    // A journal of layout 1 has no base units: they follow from the unit.
    Statement q(db.Handle(), db.Layout() >= 2
                                 ? "SELECT id, seq, unit, function, base_unit, factor FROM parts"
                                   " WHERE run_id=? AND (?=0 OR seq=?) ORDER BY seq"
                                 : "SELECT id, seq, unit, function, NULL, NULL FROM parts"
                                   " WHERE run_id=? AND (?=0 OR seq=?) ORDER BY seq");
    if (!run.Ok() || !q.Ok()) return db.Failure("cannot read the journal");
    sqlite3_bind_int64(run.Get(), 1, run_id);
    const int found = sqlite3_step(run.Get());
    if (found == SQLITE_DONE)
      return Status::NotFound("no run " + std::to_string(run_id) + " in the journal");
    if (found != SQLITE_ROW) return db.Failure("cannot read the journal");
    start_us = sqlite3_column_int64(run.Get(), 0);
    sqlite3_stmt* s = q.Get();
    sqlite3_bind_int64(s, 1, run_id);
    sqlite3_bind_int(s, 2, part_seq);
    sqlite3_bind_int(s, 3, part_seq);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      PartRow part;
      part.id = sqlite3_column_int64(s, 0);
      part.seq = sqlite3_column_int(s, 1);
      part.unit = ColumnText(s, 2);
      part.function = ColumnText(s, 3);
      const BaseUnit base = PartBaseUnit(s, 2, 4);
      part.base_unit = Latin1ToUtf8(base.unit);
      part.factor = base.factor;
      parts.push_back(std::move(part));
    }
    if (rc != SQLITE_DONE) {
      return db.Failure("cannot read the journal");
    }
    if (parts.empty() && part_seq > 0) {
      return Status::NotFound("run " + std::to_string(run_id) + " has no part numbered " +
                              std::to_string(part_seq));
    }
  }
  std::string csv;
  {
    Statement last(db.Handle(), "SELECT max(id) FROM samples WHERE id > ? AND id < ?");
    std::size_t samples = 0;
    for (const PartRow& part : parts) {
      const SampleKeys keys = KeysOfPart(part.id);
      sqlite3_bind_int64(last.Get(), 1, keys.after);
      sqlite3_bind_int64(last.Get(), 2, keys.before);
      if (last.Ok() && sqlite3_step(last.Get()) == SQLITE_ROW)
        samples = std::min(samples + static_cast<std::size_t>(std::max<std::int64_t>(
                                         0, sqlite3_column_int64(last.Get(), 0) - keys.after)),
                           kMostRowsReserved);
      sqlite3_reset(last.Get());
    }
    csv.reserve((samples + 1) * kRowBytes);
  }
  CsvRows rows(csv, choices);
  for (const char* name :
       {"time", "seconds", "value", "over", "unit", "function", "part", "base_value", "base_unit"})
    rows.Plain(name);
  rows.EndRow();
  TimeColumn time;
  for (const PartRow& part : parts) {
    if (Status appended = AppendPartRows(db, run_id, start_us, part, span, time, rows);
        !appended.ok())
      return appended;
  }
  return csv;
}

}  // namespace ql::journal
