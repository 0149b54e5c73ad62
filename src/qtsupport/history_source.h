#pragma once
// What a history picture needs of the journal, read through a reader the
// caller owns (the history window's worker, `quintaline-cli history`): the
// run's state, parts, marks and events once, then a panel per base unit for
// each span shown. Read only; never waits for a recording program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "journal/history_reader.h"
#include "journal/journal_reader.h"
#include "qtsupport/history_picture.h"

namespace ql {

struct HistoryRun {
  std::int64_t id = 0;
  std::int64_t start_us = 0;
  std::int32_t offset_s = 0;
  std::vector<std::string> base_units;  // Latin-1, in the order the run met them
  std::int64_t last_ms = 0;             // the newest sample's time from the start
  bool live = false;                    // recording or paused
  std::string state;                    // as journal::RunSummary's
  std::size_t parts = 0;
  QString description;                  // the parts, as HistoryPicture::description
  std::vector<HistoryMarkTick> marks;   // the user's marks and the run's events
  std::vector<HistoryMarkTick> user_marks;
  journal::MarksVersion marks_version;  // of user_marks
};

// `run_id` 0: the journal's newest run.
StatusOr<HistoryRun> ReadHistoryRun(journal::JournalReader& reader, std::int64_t run_id);

// `run` as a poll finds it: its newest sample, state, marks and events
// read again only when they changed (a new part reads it again whole).
// Returns whether anything changed.
StatusOr<bool> RefreshHistoryRun(journal::JournalReader& reader, HistoryRun& run);

// A panel per base unit of `run` over `span`, `columns` wide, each with
// its automatic value range and, when `stats`, the span's statistics.
StatusOr<std::vector<HistoryPanel>> ReadHistoryPanels(journal::JournalReader& reader,
                                                      const HistoryRun& run, journal::TimeSpan span,
                                                      int columns, bool stats);

// The picture of `run` over `visible` with `panels`.
HistoryPicture HistoryPictureOf(const HistoryRun& run, journal::TimeSpan visible,
                                std::vector<HistoryPanel> panels);

}  // namespace ql
