#pragma once
// At the program's start: the runs that a crash, a kill or a power cut left
// unfinished in the journal since they were last told of, said in one line
// for the message pane with the way to their readings.

#include <QString>

#include <vector>

#include "journal/run_actions.h"

namespace ql {

// The notice of `runs` (the journal writer found them, off the GUI thread);
// empty when there are none.
QString UnfinishedRunsNotice(const std::vector<journal::UnfinishedRun>& runs);

}  // namespace ql
