/*
 * Builds the summaries of one named run or of every run in a journal. RunsToIndex opens a reader
 * only to turn the run word into ids, and the reader closes when it returns. IndexRuns then opens
 * the journal again through OpenJournalToMark and gives each id to BuildSummaries in turn.
 * Progress, success and each failure are reported on stderr.
 */
#include "cli/journal_index.h"

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/output.h"
#include "journal/journal_db.h"
#include "journal/journal_reader.h"
#include "journal/marks.h"
#include "journal/summary_index.h"

namespace ql::cli {

namespace {

const std::string kPrefix = "quintaline-cli journal: ";

// The ids of the runs to summarise, oldest first.
StatusOr<std::vector<std::int64_t>> RunsToIndex(const std::string& path, const std::string& which) {
  journal::JournalReader reader;
  if (Status opened = reader.Open(path); !opened.ok()) return opened;
  if (!which.empty()) {
    StatusOr<std::int64_t> run = reader.FindRun(which);
    if (!run.ok()) return run.status();
    return std::vector<std::int64_t>{*run};
  }
  StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
  if (!runs.ok()) return runs.status();
  std::vector<std::int64_t> ids;
  // Runs lists the newest first, so walking it backwards gives the oldest first.
  for (auto run = runs->rbegin(); run != runs->rend(); ++run) {
    if (run->id != 0) ids.push_back(run->id);  // 0: only a spill holds it
  }
  return ids;
}

}  // namespace

int IndexRuns(const std::string& path, const std::string& which) {
  const StatusOr<std::vector<std::int64_t>> runs = RunsToIndex(path, which);
  if (!runs.ok()) {
    PrintError(kPrefix + runs.status().reason());
    return kExitFailed;
  }
  journal::Db db;
  // As a mark: the journal is written, never made.
  if (const Status opened = journal::OpenJournalToMark(db, path); !opened.ok()) {
    PrintError(kPrefix + opened.reason());
    return kExitFailed;
  }
  int status = kExitOk;
  // A single failure sets the exit status; among every run the rest are still tried.
  for (const std::int64_t run : *runs) {
    const std::string name = "run " + std::to_string(run);
    const Status built =
        journal::BuildSummaries(db, run, [&name](std::int64_t done, std::int64_t total) {
          PrintError(kPrefix + "indexing " + name + ": " + std::to_string(done) + " of " +
                     std::to_string(total) + " samples");
        });
    if (built.ok()) {
      PrintError(kPrefix + name + " indexed");
    } else if (built.code() == Status::Code::kBusy && which.empty()) {
      PrintError(kPrefix + built.reason() + ": passed over");
    } else {
      PrintError(kPrefix + "cannot index " + name + ": " + built.reason());
      status = kExitFailed;
      if (!which.empty()) break;
    }
  }
  return status;
}

}  // namespace ql::cli
