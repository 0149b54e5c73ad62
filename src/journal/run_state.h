#pragma once
// The words a run's state is stored and shown as (column runs.state, the
// listings, the Tools > Journal window).

#include <string_view>

namespace ql::journal::run_state {

inline constexpr std::string_view kRecording = "recording";
inline constexpr std::string_view kPaused = "paused";
inline constexpr std::string_view kFinished = "finished";
// Stored once a desktop program's start has told of a run a crash left;
// shown for any recording or paused run whose owner is gone.
inline constexpr std::string_view kUnfinished = "unfinished";

// Returns true iff a run stored as `state` was being recorded when last
// written: recording or paused.
constexpr bool WasRecording(std::string_view state) {
  return state == kRecording || state == kPaused;
}

}  // namespace ql::journal::run_state
