#pragma once
// journal index: builds the summaries of runs recorded without them.

#include <string>

namespace ql::cli {

// Summarises run `which` (an id or "last"), or every run when it is empty,
// in the journal at `path`, with progress on stderr. Returns the exit
// status; a run being recorded is refused when named and passed over, with
// a note, among every run.
int IndexRuns(const std::string& path, const std::string& which);

}  // namespace ql::cli
