#pragma once
// The long run the history benchmarks read: 500 ms apart, a slow wave with
// noise and one spike, recorded through the journal's own writer with the
// samples' times fed to it (not waited for). Made once and kept in the
// build folder for the next runs of the benchmarks.

#include <cstdint>
#include <string>

namespace ql::bench {

inline constexpr std::int64_t kLongRunStartUs = 1'765'375'357'000'000;
inline constexpr std::int64_t kLongRunPeriodMs = 500;

// Removes the journal at `path` and the files beside it.
void RemoveJournal(const std::string& path);

// Records a finished run of `count` samples as run 1 of a new journal at
// `path`.
void RecordLongRun(const std::string& path, std::int64_t count);

// The samples a benchmark asks for: $QUINTALINE_BENCH_HISTORY_SAMPLES, else
// 10 M (58 days).
std::int64_t LongRunSamples();

// A journal holding the `count`-sample run as run 1, from the build
// folder's cache when a whole one is there, else recorded now (and
// `made_now` says so).
std::string CachedLongRun(std::int64_t count, bool& made_now);

}  // namespace ql::bench
