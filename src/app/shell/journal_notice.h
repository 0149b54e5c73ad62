#pragma once
// What the journal writer finds after the program's start, said in one
// line for the message pane: the runs that a crash, a kill or a power cut
// left unfinished since they were last told of, with the way to their
// readings; how the summaries older runs lack are being built.

#include <QString>

#include <vector>

#include "journal/journal_writer.h"
#include "journal/run_actions.h"

namespace ql {

// The notice of `runs` (the journal writer found them, off the GUI thread);
// empty when there are none.
QString UnfinishedRunsNotice(const std::vector<journal::UnfinishedRun>& runs);

// "Building summaries: run 3, 40 %", then how many runs got them.
QString SummaryNewsText(const journal::SummaryNews& news);

}  // namespace ql
