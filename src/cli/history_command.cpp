// quintaline-cli history: a span of a journal's run without a display.
//
//   history [--journal PATH] RUN [--from T] [--to T] (--stats | --csv OUT [--bom] [--locale])
//
// --stats prints the exact statistics of the span, one block a base unit
// the run's parts were in; --csv writes the span's samples as journal
// export does. Read only: where summaries are missing the samples are read
// in their place, and stderr says how to build them.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/latin1.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/csv_options.h"
#include "cli/history_time.h"
#include "cli/journal_words.h"
#include "cli/output.h"
#include "cli/same_file.h"
#include "files/atomic_file.h"
#include "journal/csv_export.h"
#include "journal/history_reader.h"
#include "journal/journal_db.h"
#include "journal/journal_reader.h"

namespace ql::cli {

namespace {

int Failed(const Status& status) {
  PrintError("quintaline-cli history: " + status.reason());
  return kExitFailed;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The base units of the run's parts, in the order the run met them.
std::vector<std::string> BaseUnits(const std::vector<journal::PartSummary>& parts) {
  std::vector<std::string> units;
  for (const journal::PartSummary& part : parts) {
    if (std::find(units.begin(), units.end(), part.base_unit) == units.end())
      units.push_back(part.base_unit);
  }
  return units;
}

// From the run's earliest sample to just after its latest.
journal::TimeSpan WholeRun(const std::vector<journal::PartSummary>& parts) {
  journal::TimeSpan span{std::numeric_limits<std::int64_t>::max(), 0};
  for (const journal::PartSummary& part : parts) {
    if (part.first_ms < 0) continue;
    span.from_ms = std::min({span.from_ms, part.first_ms, part.last_ms});
    span.to_ms = std::max({span.to_ms, part.first_ms + 1, part.last_ms + 1});
  }
  if (span.from_ms > span.to_ms) span.from_ms = 0;
  return span;
}

void PrintStats(const journal::SpanStats& stats, const journal::RunSummary& run) {
  const std::string unit = Latin1ToUtf8(stats.base_unit);
  PrintLine("count: " + std::to_string(stats.count));
  if (stats.count > 0) {
    PrintLine("min: " + Number(stats.min) + " " + unit);
    PrintLine("max: " + Number(stats.max) + " " + unit);
    PrintLine("mean: " + Number(stats.mean) + " " + unit);
    PrintLine("sd: " + Number(stats.sd) + " " + unit);
  }
  if (stats.first_ms >= 0 || stats.last_ms >= 0) {
    PrintLine("first: " +
              journal::IsoTime(run.start_us + stats.first_ms * 1000, run.start_offset_s));
    PrintLine("last: " + journal::IsoTime(run.start_us + stats.last_ms * 1000, run.start_offset_s));
    PrintLine("duration: " + Number(static_cast<double>(stats.DurationMs()) / 1000.0) + " s");
  }
  if (stats.charge_ah) PrintLine("charge: " + Number(*stats.charge_ah) + " A h");
}

int Stats(journal::JournalReader& reader, const journal::RunSummary& run,
          const std::vector<journal::PartSummary>& parts, journal::TimeSpan span) {
  const std::vector<std::string> units = BaseUnits(parts);
  journal::HistoryReader history(reader.Database());
  bool scanned = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A span beyond the run's samples holds none.
    journal::SpanStats none;
    none.base_unit = units[i];
    const StatusOr<journal::SpanStats> stats =
        span.from_ms < span.to_ms ? history.RunStats(run.id, units[i], span) : none;
    if (!stats.ok()) return Failed(stats.status());
    if (units.size() > 1) {
      if (i > 0) PrintLine("");
      PrintLine("base unit: " + Latin1ToUtf8(units[i]));
    }
    PrintStats(*stats, run);
    scanned = scanned || stats->scanned;
  }
  if (units.empty()) PrintLine("count: 0");
  if (scanned) {
    const std::string id = std::to_string(run.id);
    PrintError("quintaline-cli history: no summaries for run " + id +
               ": read the samples; `quintaline-cli journal index " + id + "` builds them");
  }
  return kExitOk;
}

int Csv(journal::JournalReader& reader, const journal::RunSummary& run, journal::TimeSpan span,
        const Args& args) {
  const std::string out = *args.Get("--csv");
  if (const std::string problem = OverJournal("--csv", out, reader.Database().Path());
      !problem.empty()) {
    return Failed(Status::Invalid(problem));
  }
  const CsvChoices choices = CsvOptionChoices(args);
  const StatusOr<std::string> csv =
      journal::ExportRunCsv(reader.Database(), run.id, 0, choices, span);
  if (!csv.ok()) return Failed(csv.status());
  if (const Status status = WriteFileAtomically(out, *csv); !status.ok()) return Failed(status);
  return kExitOk;
}

StatusOr<journal::RunSummary> RunNamed(journal::JournalReader& reader, const std::string& which) {
  const StatusOr<std::int64_t> id = reader.FindRun(which);
  if (!id.ok()) return id.status();
  StatusOr<std::vector<journal::RunSummary>> runs = reader.Runs();
  if (!runs.ok()) return runs.status();
  for (journal::RunSummary& run : *runs) {
    if (run.id == *id) return std::move(run);
  }
  return Status::NotFound("no run " + which + " in the journal");
}

}  // namespace

int RunHistory(const Words& words) {
  Args args;
  args.Value("--journal");
  args.Value("--from");
  args.Value("--to");
  args.Value("--csv");
  args.Flag("--stats");
  DeclareCsvOptions(args);
  if (!args.Parse(words)) return UsageError("history", args.Error(), kHistoryUsage);
  const auto& rest = args.Positionals();
  if (rest.empty())
    return UsageError("history", "RUN is needed: a run's id or last", kHistoryUsage);
  if (rest.size() > 1) return UsageError("history", "unexpected " + rest[1], kHistoryUsage);
  const std::string& which = rest[0];
  if (const std::string problem = RunWordProblem(which); !problem.empty())
    return UsageError("history", problem, kHistoryUsage);
  if (args.Has("--stats") == args.Has("--csv"))
    return UsageError("history", "give one of --stats and --csv OUT", kHistoryUsage);
  if (const std::string problem = EmptyFileName(args, {"--csv"}); !problem.empty())
    return UsageError("history", problem, kHistoryUsage);
  const JournalPath journal = ChooseJournalPath(args, "history", kHistoryUsage);
  if (journal.exit != kExitOk) return journal.exit;
  journal::JournalReader reader;
  if (const Status opened = reader.Open(journal.path); !opened.ok()) return Failed(opened);
  const StatusOr<journal::RunSummary> run = RunNamed(reader, which);
  if (!run.ok()) return Failed(run.status());

  const StatusOr<std::vector<journal::PartSummary>> parts = reader.Parts(run->id);
  if (!parts.ok()) return Failed(parts.status());
  journal::TimeSpan span = WholeRun(*parts);
  for (const auto& [option, end] : {std::pair{"--from", &span.from_ms}, {"--to", &span.to_ms}}) {
    const auto text = args.Get(option);
    if (!text) continue;
    const std::optional<std::int64_t> ms = ParseHistoryTime(*text, run->start_us);
    if (!ms) {
      return UsageError(
          "history", std::string(option) + " \"" + *text + "\" is not a time: " + kHistoryTimeForms,
          kHistoryUsage);
    }
    *end = *ms;
  }
  if (args.Has("--from") && args.Has("--to") && span.from_ms >= span.to_ms)
    return UsageError("history", "--from is not before --to", kHistoryUsage);
  if (args.Has("--stats")) return Stats(reader, *run, *parts, span);
  return Csv(reader, *run, span, args);
}

}  // namespace ql::cli
