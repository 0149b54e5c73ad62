#pragma once
// Marks: notes a user adds to a run ("changed the load") at a moment of it,
// while it records or later, from any program. Each is written in one short
// transaction of its own, never by a recording writer, and never waits on a
// view's tick: the desktop program adds them on a MarkQueue
// (mark_queue.h), `quintaline-cli mark` on its own.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"
#include "run/journal_sink.h"

namespace ql::journal {

// How long a mark waits for another program's commit.
inline constexpr std::chrono::milliseconds kMarkWait{5000};

// Changes whenever a run's marks do: one added, edited or deleted.
struct MarksVersion {
  std::int64_t count = -1;  // -1: never read
  std::int64_t newest_id = 0;
  std::int64_t newest_edit_us = 0;
  bool operator==(const MarksVersion&) const = default;
};

struct Mark {
  std::int64_t id = 0;
  std::int64_t run_id = 0;
  WallTime time;                          // the moment it marks
  std::string text;                       // UTF-8, as the user typed it
  std::int64_t created_us = 0;            // UTC microseconds
  std::optional<std::int64_t> edited_us;  // the last edit's, if any
};

// Opens the journal at `path` for writing a mark: NotFound when there is
// none (a mark never makes a journal), else as Db::Open (an older layout is
// migrated).
Status OpenJournalToMark(Db& db, const std::string& path);

// Adds a mark at `at` to run `run_id` (whatever its state) and returns its
// id. NotFound when there is no such run; Invalid for a blank text.
StatusOr<std::int64_t> AddMark(Db& db, std::int64_t run_id, WallTime at, std::string_view text);
// Adds `event` (its detail UTF-8) to run `run_id` after the run's own
// events, in one short transaction: a note for a run no program records any
// more, such as the acknowledgement of an alarm it left latched. NotFound
// when there is no such run.
Status AddLateEvent(Db& db, std::int64_t run_id, const RunEvent& event);
// A new text for mark `mark_id`; NotFound when there is no such mark.
Status EditMark(Db& db, std::int64_t mark_id, std::string_view text);
Status DeleteMark(Db& db, std::int64_t mark_id);

// Run `run_id`'s marks in time order; none in a journal of a layout before
// marks.
StatusOr<std::vector<Mark>> RunMarks(Db& db, std::int64_t run_id);
// Run `run_id`'s marks with ids above `after_id`, by id: those added since.
StatusOr<std::vector<Mark>> RunMarksAfter(Db& db, std::int64_t run_id, std::int64_t after_id);

// What tells whether run `run_id`'s marks changed (journal_reader.h):
// their count, newest id and newest edit, from the marks' index alone.
StatusOr<MarksVersion> ReadMarksVersion(Db& db, std::int64_t run_id);

// The newest run a live program records or has paused (its owner lock
// held); NotFound when there is none.
StatusOr<std::int64_t> NewestLiveRun(Db& db);

}  // namespace ql::journal
