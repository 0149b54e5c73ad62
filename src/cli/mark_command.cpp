// quintaline-cli mark: a note on a run, now.
//
//   mark [--journal PATH] [RUN] TEXT
//
// Without RUN the mark goes into the newest run a live program records (or
// has paused); a run that has ended takes one only when named. RUN is a
// run's id or "last".

#include <string>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/journal_words.h"
#include "cli/output.h"
#include "journal/journal_db.h"
#include "journal/journal_reader.h"
#include "journal/marks.h"
#include "run/journal_sink.h"

namespace ql::cli {

namespace {

int Failed(const Status& status) {
  PrintError("quintaline-cli mark: " + status.reason());
  return kExitFailed;
}

// The run named `which`, or the newest live one when it is empty.
StatusOr<std::int64_t> ChosenRun(journal::Db& db, const std::string& which) {
  if (which.empty()) {
    StatusOr<std::int64_t> live = journal::NewestLiveRun(db);
    if (live.status().code() == Status::Code::kNotFound)
      return Status::NotFound(live.status().reason() + "; name a RUN to mark an ended one");
    return live;
  }
  // The reader's one reading of "last" and of an id.
  journal::JournalReader reader;
  if (Status opened = reader.Open(db.Path()); !opened.ok()) return opened;
  return reader.FindRun(which);
}

}  // namespace

int RunMark(const Words& words) {
  Args args;
  args.Value("--journal");
  if (!args.Parse(words)) return UsageError("mark", args.Error(), kMarkUsage);
  const auto& rest = args.Positionals();
  if (rest.empty()) return UsageError("mark", "TEXT is needed: what the mark says", kMarkUsage);
  if (rest.size() > 2) return UsageError("mark", "unexpected " + rest[2], kMarkUsage);
  const std::string run = rest.size() == 2 ? rest[0] : std::string();
  const std::string& text = rest.back();
  if (!run.empty()) {
    if (const std::string problem = RunWordProblem(run); !problem.empty())
      return UsageError("mark", problem, kMarkUsage);
  }
  const JournalPath journal = ChooseJournalPath(args, "mark", kMarkUsage);
  if (journal.exit != kExitOk) return journal.exit;
  journal::Db db;
  if (const Status opened = journal::OpenJournalToMark(db, journal.path); !opened.ok())
    return Failed(opened);
  const StatusOr<std::int64_t> chosen = ChosenRun(db, run);
  if (!chosen.ok()) return Failed(chosen.status());
  const StatusOr<std::int64_t> mark = journal::AddMark(db, *chosen, SystemWallClock().Now(), text);
  if (!mark.ok()) return Failed(mark.status());
  PrintLine("mark " + std::to_string(*mark) + " added to run " + std::to_string(*chosen));
  return kExitOk;
}

}  // namespace ql::cli
