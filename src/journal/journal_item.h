#pragma once
// What a recording program hands its journal writer, in order: a run, its
// parts, their samples and the run's events. Each carries the key it is
// stored under, made by the program that recorded it, so that committing
// an item twice (a spill file merged again) stores it once.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "journal/summary.h"
#include "run/journal_sink.h"

namespace ql::journal {

// A run begins. `uid` is its key for ever: 32 hex digits, random.
struct RunItem {
  std::string uid;
  RunInfo info;
  WallTime start;
  std::int64_t pid = 0;
  std::string boot_id;
};

// Part `seq` (1, 2, ...) of the run begins.
struct PartItem {
  int seq = 0;
  PartInfo part;
};

// Sample `number` (1, 2, ...) of part `part_seq`. `line` is the stored form
// of the list line (stored_line.h).
struct SampleItem {
  int part_seq = 0;
  std::int64_t number = 0;
  WallTime time;
  std::optional<double> value;
  std::string line;
};

// Event `seq` (1, 2, ...) of the run. A pause, resume or stop also sets the
// run's state; a stop its end.
struct EventItem {
  std::int64_t seq = 0;
  RunEvent event;
};

// A closed time bucket of part `part_seq` (summary.h), made by the writer
// from the samples before it.
struct SummaryItem {
  int part_seq = 0;
  SummaryRow row;
};

using Item = std::variant<RunItem, PartItem, SampleItem, EventItem, SummaryItem>;

}  // namespace ql::journal
