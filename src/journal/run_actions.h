#pragma once
// Changing a journal's runs from outside their writers: removing a run, and
// taking note of the runs whose program ended without stopping them.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "journal/journal_db.h"

namespace ql::journal {

// "recording" and "paused" stay so only while a process holds the run's
// owner lock; otherwise the run was left behind and is "unfinished".
std::string EffectiveState(const std::string& stored, bool owned);

// Removes run `run_id` with its parts, samples and events, in short
// transactions so that no writer waits long behind it; each waits up to
// `wait` for another program's commit. A run that a live program still
// records is refused, and so is one that is not there.
Status DeleteRun(Db& db, std::int64_t run_id, std::chrono::milliseconds wait);
Status DeleteRun(const std::string& path, std::int64_t run_id);

// A run a program left recording or paused when it ended (a crash, a kill,
// a power cut).
struct UnfinishedRun {
  std::int64_t id = 0;
  std::int64_t start_us = 0;
  std::int32_t start_offset_s = 0;
  std::int64_t samples = 0;
};

// The runs, oldest first, that ended programs left unfinished and that were
// not taken before: each is stored as "unfinished", so it is told of once.
Status TakeUnfinishedRuns(Db& db, std::vector<UnfinishedRun>& runs);

}  // namespace ql::journal
