#pragma once
// Reading the journal back: its runs with their state, a run's parts, a
// part's list lines. Opens the file read-only and never changes it, nor a
// spill file beside it. Reads journals of layouts 1 to 4.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/iso_time.h"
#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/marks.h"

namespace ql::journal {

// Texts are the core's, Latin-1.
struct PartSummary {
  std::int64_t id = 0;
  int seq = 0;
  std::string function, unit, range;
  std::string base_unit;  // the unit without prefix and coupling
  double factor = 1.0;    // a value times this is in base_unit
  std::int64_t samples = 0;
  std::int64_t first_ms = -1;  // the first sample's time from the run's start; -1: none
  std::int64_t last_ms = -1;   // the last sample's time from the run's start; -1: none
};

struct RunSummary {
  std::int64_t id = 0;  // 0: a run only a spill file holds
  std::string uid;
  std::int64_t start_us = 0;
  std::int32_t start_offset_s = 0;
  std::int64_t last_us = 0;  // end, else the last sample's time, else start
  std::int64_t samples = 0;
  std::int64_t parts = 0;
  std::string state;  // finished, paused, recording or unfinished
  // Samples in a spill file not merged yet (-1: no spill); a recording
  // program merges them.
  std::int64_t pending = -1;
  std::vector<PartSummary> part_list;
};

// A run's event as stored: `kind` is RunEventName's text.
struct StoredEvent {
  std::int64_t utc_us = 0;
  std::int32_t offset_s = 0;
  std::string kind;
  std::string detail;
};

// What a view that looks at one run again and again asks of it: no sample
// is counted, so the question costs the same for a minute's run and a
// month's.
struct PartEdge {
  std::int64_t id = 0;
  std::string function, unit, range;  // Latin-1, as PartSummary's
  std::string base_unit;      // Latin-1
  std::int64_t last_ms = -1;  // the newest sample's time from the run's start; -1: none
};

struct RunProgress {
  std::int64_t id = 0;
  std::int64_t start_us = 0;
  std::int32_t start_offset_s = 0;
  std::string state;  // as RunSummary's
  std::vector<PartEdge> parts;
  MarksVersion marks_version;
  // Read only when marks_version differs from the one the caller knew.
  std::optional<std::vector<Mark>> marks;
};

class JournalReader {
 public:
  Status Open(const std::string& path);
  // Returns true iff the journal is read as it stands on disk, without
  // what its -wal file holds: the newest samples may be missing.
  bool Snapshot() const { return db_.Snapshot(); }
  Db& Database() { return db_; }

  // The journal's id (journal_id.h); NotFound in a journal of a layout
  // before ids that no recording program has opened since.
  StatusOr<std::string> JournalId();
  // Newest first, each with its parts; then the runs that only spill files
  // hold.
  StatusOr<std::vector<RunSummary>> Runs();
  // `text` is a run's id or "last"; NotFound when there is no such run.
  StatusOr<std::int64_t> FindRun(const std::string& text);
  StatusOr<std::vector<PartSummary>> Parts(std::int64_t run_id);
  // Run `run_id` (0: the newest) as it stands; its marks only when they
  // are not `known`. NotFound when there is no such run.
  StatusOr<RunProgress> Progress(std::int64_t run_id, const MarksVersion& known);
  // A part's samples as the list lines they were recorded as, one at a time
  // (Latin-1, valid during the call). Half a part is no recovery: a failure
  // part-way is returned, not hidden.
  Status ForEachPartLine(std::int64_t part_id, const std::function<void(std::string_view)>& take);
  StatusOr<std::vector<std::string>> PartLines(std::int64_t part_id);
  // The run's marks in time order (none before layout 3).
  StatusOr<std::vector<Mark>> Marks(std::int64_t run_id) { return RunMarks(db_, run_id); }
  // The run's events in the order they were recorded.
  StatusOr<std::vector<StoredEvent>> Events(std::int64_t run_id);

 private:
  Db db_;
};

// IsoTime's moment (base/iso_time.h) to the second, as a person reads it:
// 2026-12-10 14:02:37.
std::string LocalDateTimeText(std::int64_t utc_us, std::int32_t offset_s);

// A run's length as H:MM:SS; a negative one is 0:00:00.
std::string DurationText(std::int64_t us);

}  // namespace ql::journal
