// quintaline-cli journal: the runs the journal keeps.
//
//   journal [--journal PATH] list          one line a run, newest first
//   journal [--journal PATH] show RUN      the run's parts and their list lines, then
//                                          its marks and events
//   journal [--journal PATH] export RUN [--part K] --csv OUT [--bom] [--locale]
//   journal [--journal PATH] recover RUN [--part K] --save FILE
//                                          a part's list lines as a reading file
//   journal [--journal PATH] delete RUN    the run, its parts, samples and events
//   journal [--journal PATH] index [RUN | --all]
//                                          builds the summaries of runs recorded
//                                          without them (journal_index.h)
//
// RUN is a run's id or "last". Without --part, export takes every part and
// recover the last one.

#include <cstdio>
#include <optional>
#include <string>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/iso_time.h"
#include "base/latin1.h"
#include "base/utf8.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/journal_words.h"
#include "cli/csv_options.h"
#include "cli/journal_index.h"
#include "cli/output.h"
#include "cli/same_file.h"
#include "files/atomic_file.h"
#include "files/reading_file.h"
#include "journal/csv_export.h"
#include "journal/journal_db.h"
#include "journal/journal_reader.h"
#include "journal/run_actions.h"

namespace ql::cli {

namespace {

int Failed(const Status& status) {
  PrintError("quintaline-cli journal: " + status.reason());
  return kExitFailed;
}

// The journal commands and whether each takes a RUN.
enum class RunWord { kNone, kNeeded, kOptional };
struct JournalCommand {
  std::string_view name;
  RunWord run;
};
constexpr std::array<JournalCommand, 6> kJournalCommands{{{"list", RunWord::kNone},
                                                          {"show", RunWord::kNeeded},
                                                          {"export", RunWord::kNeeded},
                                                          {"recover", RunWord::kNeeded},
                                                          {"delete", RunWord::kNeeded},
                                                          {"index", RunWord::kOptional}}};
constexpr const char* kJournalCommandNames = "list, show, export, recover, delete or index";

// What is wrong with the journal command `words` (its name, then what
// follows), or an empty text.
std::string CommandProblem(const std::vector<std::string>& words) {
  if (words.empty()) return std::string("a journal command is needed: ") + kJournalCommandNames;
  const std::string& name = words[0];
  const auto* command = std::ranges::find(kJournalCommands, name, &JournalCommand::name);
  if (command == kJournalCommands.end())
    return "unknown journal command " + name + " (" + kJournalCommandNames + ")";
  if (command->run == RunWord::kNone) {
    return words.size() == 1 ? std::string() : name + " takes nothing more: unexpected " + words[1];
  }
  if (words.size() == 1) {
    return command->run == RunWord::kOptional ? std::string()
                                              : name + " needs RUN: a run's id or last";
  }
  if (words.size() > 2) return name + " takes one RUN: unexpected " + words[2];
  return RunWordProblem(words[1]);
}

std::string PendingText(std::int64_t samples) {
  return std::to_string(samples) +
         " samples pending in a spill file (a recording program merges them)";
}

std::string StateText(const journal::RunSummary& run) {
  if (run.pending < 0) return run.state;
  return run.state + ", " + PendingText(run.pending);
}

int List(journal::JournalReader& reader) {
  const StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
  if (!runs.ok()) return Failed(runs.status());
  if (reader.Snapshot()) {
    PrintError("quintaline-cli journal: " + reader.Database().Path() +
               " is read as it stands on disk (its folder cannot be written): the newest "
               "samples may be missing");
  }
  for (const journal::RunSummary& run : *runs) {
    if (run.id == 0) {
      // Only a spill holds it: its run was never written to the journal.
      PrintLine("-  run " + run.uid + "  " + PendingText(run.pending));
      continue;
    }
    PrintLine(std::to_string(run.id) + "  " + IsoTime(run.start_us, run.start_offset_s) +
              "  " + journal::DurationText(run.last_us - run.start_us) + "  " +
              std::to_string(run.samples) + " samples  " + std::to_string(run.parts) + " parts  " +
              StateText(run));
  }
  return kExitOk;
}

// The --part number, 0 when none was given; nullopt after a usage error.
std::optional<int> PartOption(const Args& args) {
  const auto text = args.Get("--part");
  if (!text) return 0;
  const auto number = ParseInteger(*text, 1, kMaxCount);
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

int Show(journal::JournalReader& reader, const std::string& which) {
  const StatusOr<std::int64_t> run = reader.FindRun(which);
  if (!run.ok()) return Failed(run.status());
  const StatusOr<std::vector<journal::PartSummary>> parts = reader.Parts(*run);
  if (!parts.ok()) return Failed(parts.status());
  for (const journal::PartSummary& part : *parts) {
    PrintLine(Latin1ToUtf8("#" + std::to_string(part.seq) + ": " + part.function + " " +
                           part.unit + " " + part.range + ", " + std::to_string(part.samples) +
                           " samples"));
    const Status read = reader.ForEachPartLine(
        part.id, [](std::string_view line) { PrintLine(Latin1ToUtf8(line)); });
    if (!read.ok()) return Failed(read);
  }
  const StatusOr<std::vector<journal::Mark>> marks = reader.Marks(*run);
  if (!marks.ok()) return Failed(marks.status());
  for (const journal::Mark& mark : *marks) {
    PrintLine("mark " + std::to_string(mark.id) + "  " +
              IsoTime(mark.time.utc_us, mark.time.utc_offset_s) + "  " + mark.text);
  }
  // What happened in the run besides its start and stop: pauses, a lost
  // line, alarms raised, cleared and acknowledged, the limits in force.
  const StatusOr<std::vector<journal::StoredEvent>> events = reader.Events(*run);
  if (!events.ok()) return Failed(events.status());
  for (const journal::StoredEvent& event : *events) {
    if (event.kind == RunEventName(RunEventKind::kStart) ||
        event.kind == RunEventName(RunEventKind::kStop)) {
      continue;
    }
    // An alarm's words and a command's output are UTF-8, the core's own
    // texts Latin-1; each further line of an output is indented under its event.
    std::string detail = IsUtf8(event.detail) ? event.detail : Latin1ToUtf8(event.detail);
    for (std::size_t at = 0; (at = detail.find('\n', at)) != std::string::npos; at += 5)
      detail.replace(at, 1, "\n    ");
    PrintLine("event  " + IsoTime(event.utc_us, event.offset_s) + "  " + event.kind +
              (detail.empty() ? "" : ": " + detail));
  }
  return kExitOk;
}

// The part numbered `seq` of the run (the last one when 0).
StatusOr<journal::PartSummary> ChosenPart(journal::JournalReader& reader, std::int64_t run,
                                          const std::string& which, int seq) {
  StatusOr<std::vector<journal::PartSummary>> parts = reader.Parts(run);
  if (!parts.ok()) return parts.status();
  const journal::PartSummary* chosen = nullptr;
  for (const journal::PartSummary& p : *parts)
    if (seq == 0 || p.seq == seq) chosen = &p;
  if (!chosen) {
    return Status::NotFound("run " + which +
                            (seq ? " has no part numbered " + std::to_string(seq)
                                 : std::string(" has no samples")));
  }
  return *chosen;
}

int Export(journal::JournalReader& reader, const std::string& which, const Args& args) {
  if (const std::string problem = EmptyFileName(args, {"--csv"}); !problem.empty()) {
    return UsageError("journal", problem, kJournalUsage);
  }
  const auto out = args.Get("--csv");
  if (!out) return UsageError("journal", "--csv OUT is required", kJournalUsage);
  if (const std::string problem = OverJournal("--csv", *out, reader.Database().Path());
      !problem.empty()) {
    return Failed(Status::Invalid(problem));
  }
  const auto part = PartOption(args);
  if (!part) return UsageError("journal", "--part takes a part number", kJournalUsage);
  const StatusOr<std::int64_t> run = reader.FindRun(which);
  if (!run.ok()) return Failed(run.status());
  if (*part != 0) {
    const StatusOr<journal::PartSummary> chosen = ChosenPart(reader, *run, which, *part);
    if (!chosen.ok()) return Failed(chosen.status());
  }
  const CsvChoices choices = CsvOptionChoices(args);
  const StatusOr<std::string> csv = journal::ExportRunCsv(reader.Database(), *run, *part, choices);
  if (!csv.ok()) return Failed(csv.status());
  if (const Status status = WriteFileAtomically(*out, *csv); !status.ok()) return Failed(status);
  return kExitOk;
}

// The chosen part (the last one without --part) written as a reading file,
// wholly or not at all, as the list's Save writes it.
int Recover(journal::JournalReader& reader, const std::string& which, const Args& args) {
  if (const std::string problem = EmptyFileName(args, {"--save"}); !problem.empty()) {
    return UsageError("journal", problem, kJournalUsage);
  }
  const auto out = args.Get("--save");
  if (!out) return UsageError("journal", "--save FILE is required", kJournalUsage);
  if (const std::string problem = OverJournal("--save", *out, reader.Database().Path());
      !problem.empty()) {
    return Failed(Status::Invalid(problem));
  }
  const auto part = PartOption(args);
  if (!part) return UsageError("journal", "--part takes a part number", kJournalUsage);
  const StatusOr<std::int64_t> run = reader.FindRun(which);
  if (!run.ok()) return Failed(run.status());
  const StatusOr<journal::PartSummary> chosen = ChosenPart(reader, *run, which, *part);
  if (!chosen.ok()) return Failed(chosen.status());
  const StatusOr<std::vector<std::string>> lines = reader.PartLines(chosen->id);
  if (!lines.ok()) return Failed(lines.status());
  if (const Status status = SaveReadingFile(*out, VectorLineSource(*lines)); !status.ok()) {
    return Failed(status);
  }
  return kExitOk;
}

int Delete(const std::string& path, const std::string& which) {
  std::int64_t id = 0;
  {
    journal::JournalReader reader;
    if (const Status opened = reader.Open(path); !opened.ok()) return Failed(opened);
    const StatusOr<std::int64_t> run = reader.FindRun(which);
    if (!run.ok()) return Failed(run.status());
    id = *run;
  }
  if (const Status status = journal::DeleteRun(path, id); !status.ok()) {
    PrintError("quintaline-cli journal: cannot delete run " + which + ": " + status.reason());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int RunJournal(const Words& words) {
  Args args;
  args.Value("--journal");
  args.Value("--part");
  args.Value("--csv");
  args.Value("--save");
  DeclareCsvOptions(args);
  args.Flag("--all");
  if (!args.Parse(words)) return UsageError("journal", args.Error(), kJournalUsage);
  const auto& rest = args.Positionals();
  if (const std::string problem = CommandProblem(rest); !problem.empty())
    return UsageError("journal", problem, kJournalUsage);
  if (args.Has("--all") && (rest[0] != "index" || rest.size() > 1))
    return UsageError("journal", "--all goes with index alone, without RUN", kJournalUsage);
  const JournalPath journal = ChooseJournalPath(args, "journal", kJournalUsage);
  if (journal.exit != kExitOk) return journal.exit;
  const std::string& path = journal.path;
  const std::string& command = rest[0];
  if (command == "delete") return Delete(path, rest[1]);
  if (command == "index") return IndexRuns(path, rest.size() > 1 ? rest[1] : std::string());
  journal::JournalReader reader;
  if (const Status opened = reader.Open(path); !opened.ok()) return Failed(opened);
  if (command == "list") return List(reader);
  if (command == "show") return Show(reader, rest[1]);
  if (command == "export") return Export(reader, rest[1], args);
  return Recover(reader, rest[1], args);
}

}  // namespace ql::cli
