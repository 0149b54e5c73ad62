/*
 * Answers read-only questions about an open journal: its runs with their parts and sample counts,
 * a run named by text, a run's progress for a window that polls it, a part's list lines and a
 * run's events. Every query goes through Statement on the Db, so repeated reads reuse prepared
 * statements, and a part's samples are the samples keys strictly between the bounds KeysOfPart
 * gives. The file's layout decides the columns: before layout 2 uid, base_unit and factor are
 * selected as constants. A run's live state comes from whether its byte in the lock file is held.
 */
#include "journal/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "journal/journal_id.h"
#include "journal/part_base_unit.h"
#include "journal/run_actions.h"
#include "journal/schema.h"
#include "journal/spill_file.h"
#include "journal/stored_line.h"

namespace ql::journal {

// Everything from the first '.' on is cut (nothing when there is none) and the first 'T' becomes a
// space, leaving a date and a time to the second.
std::string LocalDateTimeText(std::int64_t utc_us, std::int32_t offset_s) {
  std::string text = IsoTime(utc_us, offset_s);
  text.resize(std::min(text.size(), text.find('.')));
  if (const std::size_t t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return text;
}

// Negative durations print as 0:00:00 and hours never wrap into days: 90,061,000,000 us is 90061
// s, printed as 25:01:01.
std::string DurationText(std::int64_t us) {
  const std::int64_t s = us < 0 ? 0 : us / 1'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

Status JournalReader::Open(const std::string& path) { return db_.OpenReadOnly(path); }

StatusOr<std::string> JournalReader::JournalId() {
  // A read-only open may leave an older journal unmigrated, and such a journal has no journal_info
  // row.
  if (db_.Layout() < kFirstLayoutWithId) {
    return Status::NotFound("the journal has no id yet: a program that records into it gives it one");
  }
  return ReadJournalId(db_.Handle());
}

StatusOr<std::vector<RunSummary>> JournalReader::Runs() {
  // Before layout 2 runs have no uid column, so an empty text is selected in its place and column
  // 5 reads the same either way.
  const bool keyed = db_.Layout() >= 2;
  Statement q(db_, keyed ? "SELECT id, start_us, start_offset_s, end_us, state, uid"
                                    " FROM runs ORDER BY id DESC"
                                  : "SELECT id, start_us, start_offset_s, end_us, state, ''"
                                    " FROM runs ORDER BY id DESC");
  if (!q.Ok()) return db_.Failure("cannot read the journal's runs");
  // What spill files beside the journal still hold, by run.
  std::map<std::string, SpillSummary> spills;
  for (const std::string& path : SpillFiles(db_.Path())) {
    SpillSummary summary;
    // Spill files that cannot be summarised or carry no uid are skipped; an empty uid would
    // otherwise match every run of an older layout, whose uid reads as empty.
    if (SummariseSpill(path, summary).ok() && !summary.uid.empty()) spills[summary.uid] = summary;
  }
  std::vector<RunSummary> runs;
  sqlite3_stmt* s = q.Get();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    RunSummary run;
    run.id = sqlite3_column_int64(s, 0);
    run.start_us = sqlite3_column_int64(s, 1);
    run.start_offset_s = sqlite3_column_int(s, 2);
    run.uid = ColumnText(s, 5);
    // The stored state is weighed against whether some process holds the run's byte, which it does
    // exactly while it records; without a lock file no run is held.
    run.state = EffectiveState(ColumnText(s, 4), db_.Lock().IsOwned(run.id));
    StatusOr<std::vector<PartSummary>> parts = Parts(run.id);
    if (!parts.ok()) return parts.status();
    run.part_list = std::move(*parts);
    run.parts = static_cast<std::int64_t>(run.part_list.size());
    std::int64_t last_ms = -1;
    for (const PartSummary& part : run.part_list) {
      run.samples += part.samples;
      last_ms = std::max(last_ms, part.last_ms);
    }
    // The last time is the stored end when set, else the start when the run has no sample, else
    // the newest sample's time derived from the start and its ms.
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) {
      run.last_us = sqlite3_column_int64(s, 3);
    } else if (last_ms < 0) {
      run.last_us = run.start_us;
    } else {
      const std::optional<std::int64_t> last = SampleUtcUs(run.start_us, last_ms);
      if (!last) return Status::Invalid("run " + std::to_string(run.id) + " is damaged: a sample's time is out of range");
      run.last_us = *last;
    }
    // A matched spill is erased so that after the loop only spills of runs the table does not hold
    // yet remain.
    if (const auto spill = spills.find(run.uid); spill != spills.end()) {
      run.pending = spill->second.samples;
      spills.erase(spill);
    }
    runs.push_back(std::move(run));
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's runs");
  // These are listed after the stored runs, outside the id order, as pending entries with only
  // uid, state and pending count set.
  for (const auto& [uid, spill] : spills) {
    RunSummary run;
    run.uid = uid;
    run.state = "pending";
    run.pending = spill.samples;
    runs.push_back(std::move(run));
  }
  return runs;
}

StatusOr<std::int64_t> JournalReader::FindRun(const std::string& text) {
  // For last, max(id) over an empty table still gives one row, holding NULL, which the NULL check
  // below turns into NotFound.
  const bool last = text == "last";
  Statement q(db_, last ? "SELECT max(id) FROM runs" : "SELECT id FROM runs WHERE id=?");
  if (!q.Ok()) return db_.Failure("cannot read the journal's runs");
  if (!last) {
    char* end = nullptr;
    errno = 0;
    // Empty text, anything after the digits or a value beyond long long counts as no such run;
    // strtoll also takes leading blanks and a sign.
    const long long id = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE)
      return Status::NotFound("no run " + text + " in the journal");
    sqlite3_bind_int64(q.Get(), 1, id);
  }
  const int rc = sqlite3_step(q.Get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return db_.Failure("cannot read the journal's runs");
  if (rc == SQLITE_DONE || sqlite3_column_type(q.Get(), 0) == SQLITE_NULL)
    return Status::NotFound(last ? "the journal holds no run" : "no run " + text + " in the journal");
  return sqlite3_column_int64(q.Get(), 0);
}

StatusOr<std::vector<PartSummary>> JournalReader::Parts(std::int64_t run_id) {
  // Layout 2 brought base_unit and factor; older rows read NULL there, and PartBaseUnit gets both
  // the unit column and these.
  const bool based = db_.Layout() >= 2;
  Statement q(db_,
              based ? "SELECT id, seq, function, unit, range, base_unit, factor FROM parts"
                      " WHERE run_id=? ORDER BY seq"
                    : "SELECT id, seq, function, unit, range, NULL, NULL FROM parts"
                      " WHERE run_id=? ORDER BY seq");
  // Counted, not taken from the last key: a merge may leave a part with
  // gaps where a damaged spill lost samples.
  Statement count(db_, "SELECT count(*), max(id), min(id) FROM samples WHERE id > ? AND id < ?");
  Statement last(db_, "SELECT ms FROM samples WHERE id=?");
  if (!q.Ok() || !count.Ok() || !last.Ok()) return db_.Failure("cannot read the journal's parts");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  std::vector<PartSummary> parts;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    sqlite3_stmt* s = q.Get();
    PartSummary part;
    part.id = sqlite3_column_int64(s, 0);
    part.seq = sqlite3_column_int(s, 1);
    part.function = Latin1ColumnText(s, 2);
    part.unit = Latin1ColumnText(s, 3);
    part.range = Latin1ColumnText(s, 4);
    BaseUnit base = PartBaseUnit(s, 3, 5);
    part.base_unit = std::move(base.unit);
    part.factor = base.factor;
    const SampleKeys keys = KeysOfPart(part.id);
    sqlite3_bind_int64(count.Get(), 1, keys.after);
    sqlite3_bind_int64(count.Get(), 2, keys.before);
    if (sqlite3_step(count.Get()) != SQLITE_ROW) return db_.Failure("cannot count a part's samples");
    part.samples = sqlite3_column_int64(count.Get(), 0);
    // With no samples max and min are NULL and first_ms and last_ms keep their defaults. Otherwise
    // the ms under the highest key gives last_ms and under the lowest first_ms, both through the
    // one lookup statement, reset between uses; count's row stays readable because count is reset
    // only after.
    if (part.samples > 0) {
      sqlite3_bind_int64(last.Get(), 1, sqlite3_column_int64(count.Get(), 1));
      if (sqlite3_step(last.Get()) != SQLITE_ROW) return db_.Failure("cannot read a part's samples");
      part.last_ms = sqlite3_column_int64(last.Get(), 0);
      sqlite3_reset(last.Get());
      sqlite3_bind_int64(last.Get(), 1, sqlite3_column_int64(count.Get(), 2));
      if (sqlite3_step(last.Get()) != SQLITE_ROW) return db_.Failure("cannot read a part's samples");
      part.first_ms = sqlite3_column_int64(last.Get(), 0);
      sqlite3_reset(last.Get());
    }
    sqlite3_reset(count.Get());
    parts.push_back(std::move(part));
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's parts");
  return parts;
}

StatusOr<RunProgress> JournalReader::Progress(std::int64_t run_id, const MarksVersion& known) {
  // ?1 = 0 asks for the newest run, any other value for that id; LIMIT 1 keeps one row either way.
  Statement run(db_,
                "SELECT id, start_us, start_offset_s, state FROM runs WHERE ?1=0 OR id=?1"
                " ORDER BY id DESC LIMIT 1");
  Statement parts(db_, db_.Layout() >= 2
                                    ? "SELECT id, unit, base_unit, factor, function, range FROM parts"
                                      " WHERE run_id=? ORDER BY seq"
                                    : "SELECT id, unit, NULL, NULL, function, range FROM parts"
                                      " WHERE run_id=? ORDER BY seq");
  // The newest sample by number, found on the table's own key.
  Statement newest(db_,
                   "SELECT ms FROM samples WHERE id=(SELECT max(id) FROM samples WHERE id > ? AND id < ?)");
  if (!run.Ok() || !parts.Ok() || !newest.Ok()) return db_.Failure("cannot read the run");
  sqlite3_bind_int64(run.Get(), 1, run_id);
  const int found = sqlite3_step(run.Get());
  if (found == SQLITE_DONE) {
    return Status::NotFound(run_id == 0 ? "the journal holds no run"
                                        : "no run " + std::to_string(run_id) + " in the journal");
  }
  if (found != SQLITE_ROW) return db_.Failure("cannot read the run");
  RunProgress progress;
  progress.id = sqlite3_column_int64(run.Get(), 0);
  progress.start_us = sqlite3_column_int64(run.Get(), 1);
  progress.start_offset_s = sqlite3_column_int(run.Get(), 2);
  progress.state = EffectiveState(ColumnText(run.Get(), 3), db_.Lock().IsOwned(progress.id));
  sqlite3_bind_int64(parts.Get(), 1, progress.id);
  int rc;
  while ((rc = sqlite3_step(parts.Get())) == SQLITE_ROW) {
    PartEdge part;
    part.id = sqlite3_column_int64(parts.Get(), 0);
    part.unit = Latin1ColumnText(parts.Get(), 1);
    part.base_unit = PartBaseUnit(parts.Get(), 1, 2).unit;
    part.function = Latin1ColumnText(parts.Get(), 4);
    part.range = Latin1ColumnText(parts.Get(), 5);
    const SampleKeys keys = KeysOfPart(part.id);
    sqlite3_bind_int64(newest.Get(), 1, keys.after);
    sqlite3_bind_int64(newest.Get(), 2, keys.before);
    // A part with no samples makes the inner max NULL, so the outer query gives no row and last_ms
    // keeps its default.
    const int sample = sqlite3_step(newest.Get());
    if (sample == SQLITE_ROW) {
      part.last_ms = sqlite3_column_int64(newest.Get(), 0);
    } else if (sample != SQLITE_DONE) {
      return db_.Failure("cannot read a part's samples");
    }
    sqlite3_reset(newest.Get());
    progress.parts.push_back(std::move(part));
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the run's parts");
  StatusOr<MarksVersion> version = ReadMarksVersion(db_, progress.id);
  if (!version.ok()) return version.status();
  progress.marks_version = *version;
  // Marks are read in full only when their version differs from the one the caller passed; when it
  // matches, progress.marks is left empty and the equal marks_version says nothing changed.
  if (progress.marks_version != known) {
    StatusOr<std::vector<Mark>> marks = RunMarks(db_, progress.id);
    if (!marks.ok()) return marks.status();
    progress.marks = std::move(*marks);
  }
  return progress;
}

Status JournalReader::ForEachPartLine(std::int64_t part_id,
                                      const std::function<void(std::string_view)>& take) {
  Statement q(db_, "SELECT line FROM samples WHERE id > ? AND id < ? ORDER BY id");
  if (!q.Ok()) return db_.Failure("cannot read the journal's samples");
  const SampleKeys keys = KeysOfPart(part_id);
  sqlite3_bind_int64(q.Get(), 1, keys.after);
  sqlite3_bind_int64(q.Get(), 2, keys.before);
  // One buffer serves every row, so the view handed to take holds only during that call; PartLines
  // copies each one.
  std::string line;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.Get(), 0));
    const int bytes = sqlite3_column_bytes(q.Get(), 0);
    line.clear();
    // AppendListLine turns the stored form back into the list line; a NULL column passes as an
    // empty stored line.
    AppendListLine(
        line, text ? std::string_view(text, static_cast<std::size_t>(bytes)) : std::string_view());
    take(line);
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's samples");
  return Status::Ok();
}

StatusOr<std::vector<std::string>> JournalReader::PartLines(std::int64_t part_id) {
  std::vector<std::string> lines;
  const Status read =
      ForEachPartLine(part_id, [&lines](std::string_view line) { lines.emplace_back(line); });
  if (!read.ok()) return read;
  return lines;
}

StatusOr<std::vector<StoredEvent>> JournalReader::Events(std::int64_t run_id) {
  Statement q(db_,
              "SELECT utc_us, utc_offset_s, kind, detail FROM events WHERE run_id=? ORDER BY seq");
  if (!q.Ok()) return db_.Failure("cannot read the journal's events");
  sqlite3_bind_int64(q.Get(), 1, run_id);
  std::vector<StoredEvent> events;
  int rc;
  while ((rc = sqlite3_step(q.Get())) == SQLITE_ROW) {
    sqlite3_stmt* s = q.Get();
    // Kind and detail are read as UTF-8, not Latin-1 like the part columns, and the events come in
    // seq order.
    events.push_back({sqlite3_column_int64(s, 0), sqlite3_column_int(s, 1), ColumnText(s, 2),
                      ColumnText(s, 3)});
  }
  if (rc != SQLITE_DONE) return db_.Failure("cannot read the journal's events");
  return events;
}

}  // namespace ql::journal
