#pragma once
// The journal as a publisher's outbox: the samples committed after a
// broker's cursor, in the order of their ids, with what a message tells of
// each (its run, part and number in the run); how many wait; the cursors
// themselves; the events and marks of a run. Read on any open Db, read-only
// included; the cursor is written only through the process's JournalWriter
// (JournalWriter::SavePublishCursor).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"
#include "journal/marks.h"
#include "run/journal_sink.h"

namespace ql::journal {

struct OutboxSample {
  std::int64_t id = 0;  // samples.id
  std::int64_t run_id = 0;
  WallTime time;
  std::optional<double> value;  // empty when over range
  PartInfo part;                // Latin-1, as the core keeps it
  int part_seq = 0;
  std::int64_t run_seq = 0;  // the sample's number in its run: 1, 2, ...
};

struct OutboxEvent {
  std::int64_t seq = 0;
  WallTime time;
  std::string kind;    // RunEventName's text
  std::string detail;  // Latin-1
};

// A part as the live publisher follows it.
struct OutboxPart {
  std::int64_t id = 0;
  std::int64_t run_id = 0;
  std::int64_t newest_id = 0;  // its newest sample's id; 0 while it has none
};

class Outbox {
 public:
  explicit Outbox(Db& db) : db_(db) {}

  // Up to `limit` samples with ids above `after` and at most `up_to`,
  // oldest first.
  StatusOr<std::vector<OutboxSample>> SamplesAfter(std::int64_t after, std::int64_t up_to,
                                                   std::size_t limit);
  // The parts with ids from `from_part` on, by id, with their newest
  // sample: one seek each, whatever their length.
  StatusOr<std::vector<OutboxPart>> PartsFrom(std::int64_t from_part);
  // The newest sample's id; 0 in a journal without samples.
  StatusOr<std::int64_t> NewestSampleId();
  // How many samples have ids above `after`: from each part's newest id,
  // never by counting rows.
  StatusOr<std::int64_t> CountAfter(std::int64_t after);
  // The cursor stored for `broker`; none when it has never published.
  StatusOr<std::optional<std::int64_t>> Cursor(const std::string& broker);
  // The run a process (`pid`) began at `start_us`; NotFound until it is
  // committed.
  StatusOr<std::int64_t> RecordedRun(std::int64_t start_us, std::int64_t pid);
  // Run `run_id`'s events numbered above `after_seq`, in order.
  StatusOr<std::vector<OutboxEvent>> EventsAfter(std::int64_t run_id, std::int64_t after_seq);
  // Run `run_id`'s marks with ids above `after_id`, by id.
  StatusOr<std::vector<Mark>> MarksAfter(std::int64_t run_id, std::int64_t after_id);

 private:
  // The samples of part `part_id`'s run before it: the run number of its
  // first sample is this plus one. Kept per part: earlier parts are closed.
  StatusOr<std::int64_t> SamplesBefore(std::int64_t part_id, std::int64_t run_id, int part_seq);
  // The number of samples of part `part_id` (its newest sample's number).
  StatusOr<std::int64_t> PartSamples(std::int64_t part_id);

  Db& db_;
  std::map<std::int64_t, std::int64_t> samples_before_;  // by part id
};

}  // namespace ql::journal
