// quintaline-cli history: a span of a journal's run without a display.
//
//   history [--journal PATH] RUN [--from T] [--to T]
//           (--stats | --csv OUT [--bom] [--locale]
//            | (--png OUT | --svg OUT | --pdf OUT) [--width PX --height PX])
//
// --stats prints the exact statistics of the span, one block a base unit
// the run's parts were in; --csv writes the span's samples as journal
// export does; --png, --svg and --pdf draw the history window's picture of
// the span (qtsupport/history_picture.h) with its statistics. Read only:
// where summaries are missing the samples are read in their place, and
// stderr says how to build them; a run being recorded is read as it stands.

#include <QSize>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/iso_time.h"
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
#include "qtsupport/history_export.h"
#include "qtsupport/history_source.h"

namespace ql::cli {

namespace {

// Every failure of history goes to stderr under one prefix and exits with status 1.
int Failed(const Status& status) {
  PrintError("quintaline-cli history: " + status.reason());
  return kExitFailed;
}

// Prints at most ten significant digits and drops trailing zeros: 12.5 gives "12.5", and
// 1234567890123 gives "1.23456789e+12".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The base units of the run's parts, in the order the run met them.
std::vector<std::string> BaseUnits(const std::vector<journal::PartSummary>& parts) {
  // Keeps the first time each base unit appears. A linear search is enough, since each part adds
  // at most one unit.
  std::vector<std::string> units;
  for (const journal::PartSummary& part : parts) {
    if (std::find(units.begin(), units.end(), part.base_unit) == units.end())
      units.push_back(part.base_unit);
  }
  return units;
}

// From the run's earliest sample to just after its latest.
journal::TimeSpan WholeRun(const std::vector<journal::PartSummary>& parts) {
  // Starts from the largest possible from and a to of 0, so the first part with samples sets both.
  // A part whose first_ms is negative is skipped. The end is one past the latest sample, which
  // makes the span half-open: first 100 and last 900 give [100, 901).
  journal::TimeSpan span{std::numeric_limits<std::int64_t>::max(), 0};
  for (const journal::PartSummary& part : parts) {
    if (part.first_ms < 0) continue;
    span.from_ms = std::min({span.from_ms, part.first_ms, part.last_ms});
    span.to_ms = std::max({span.to_ms, part.first_ms + 1, part.last_ms + 1});
  }
  // When no part had samples, from would stay at the maximum; resetting it gives [0, 0), which
  // Stats and Picture treat as empty.
  if (span.from_ms > span.to_ms) span.from_ms = 0;
  return span;
}

// min, max, mean and sd print only when there were samples; count prints even when it is 0.
void PrintStats(const journal::SpanStats& stats, const journal::RunSummary& run) {
  const std::string unit = Latin1ToUtf8(stats.base_unit);
  PrintLine("count: " + std::to_string(stats.count));
  if (stats.count > 0) {
    PrintLine("min: " + Number(stats.min) + " " + unit);
    PrintLine("max: " + Number(stats.max) + " " + unit);
    PrintLine("mean: " + Number(stats.mean) + " " + unit);
    PrintLine("sd: " + Number(stats.sd) + " " + unit);
  }
  // Times are the run's start in microseconds plus the sample's milliseconds times 1000: a
  // first_ms of 2500 is start_us + 2,500,000, shown with the run's offset.
  if (stats.first_ms >= 0 || stats.last_ms >= 0) {
    PrintLine("first: " +
              IsoTime(run.start_us + stats.first_ms * 1000, run.start_offset_s));
    PrintLine("last: " + IsoTime(run.start_us + stats.last_ms * 1000, run.start_offset_s));
    PrintLine("duration: " + Number(static_cast<double>(stats.DurationMs()) / 1000.0) + " s");
  }
  // Charge prints only when the stats carry a value.
  if (stats.charge_ah) PrintLine("charge: " + Number(*stats.charge_ah) + " A h");
}

// Prints one block per base unit, all for the same span. A blank line and a "base unit" heading
// appear only when the run had two or more units.
int Stats(journal::JournalReader& reader, const journal::RunSummary& run,
          const std::vector<journal::PartSummary>& parts, journal::TimeSpan span) {
  const std::vector<std::string> units = BaseUnits(parts);
  journal::HistoryReader history(reader.Database());
  bool scanned = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    // A span beyond the run's samples holds none.
    journal::SpanStats none;
    none.base_unit = units[i];
    // An empty span skips the query and prints the zero-count stats built above.
    const StatusOr<journal::SpanStats> stats =
        span.from_ms < span.to_ms ? history.RunStats(run.id, units[i], span) : none;
    if (!stats.ok()) return Failed(stats.status());
    if (units.size() > 1) {
      if (i > 0) PrintLine("");
      PrintLine("base unit: " + Latin1ToUtf8(units[i]));
    }
    PrintStats(*stats, run);
    // If any unit was read from its samples instead of its summaries, one hint goes to stderr at
    // the end; the exit status stays 0.
    scanned = scanned || stats->scanned;
  }
  // A run with no parts has no units, yet still prints a count.
  if (units.empty()) PrintLine("count: 0");
  if (scanned) {
    const std::string id = std::to_string(run.id);
    PrintError("quintaline-cli history: no summaries for run " + id +
               ": read the samples; `quintaline-cli journal index " + id + "` builds them");
  }
  return kExitOk;
}

// Refuses an output path that OverJournal reports as a problem against the journal's path, then
// writes the span's CSV with the chosen CSV options.
int Csv(journal::JournalReader& reader, const journal::RunSummary& run, journal::TimeSpan span,
        const Args& args) {
  // The value is present, because RunHistory calls Csv only when --csv is the one output chosen.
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

struct PictureOption {
  const char* name;
  HistoryFormat format;
};

constexpr std::array<PictureOption, 3> kPictureOptions{{
    {"--png", HistoryFormat::kPng},
    {"--svg", HistoryFormat::kSvg},
    {"--pdf", HistoryFormat::kPdf},
}};

// A picture's side in pixels, from the smallest that leaves room for the
// axes to what a QImage of either side holds easily.
constexpr int kPictureSideMin = 200;
constexpr int kPictureSideMax = 16000;
constexpr QSize kPictureDefault(1200, 600);

// Takes only digits, at most five of them, so stoi can neither throw nor overflow: "0800" is 800,
// while "+800", "800px" and "" are refused.
std::optional<int> PictureSide(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int side = std::stoi(text);
  // The range check then refuses "150" and "16001".
  if (side < kPictureSideMin || side > kPictureSideMax) return std::nullopt;
  return side;
}

// Refuses an output path that OverJournal reports as a problem against the journal, reads the run,
// reads its panels for the span when the span holds time, and renders the picture at `size`.
int Picture(journal::JournalReader& reader, const journal::RunSummary& summary, journal::TimeSpan span,
            const PictureOption& option, const std::string& out, QSize size) {
  if (const std::string problem = OverJournal(option.name, out, reader.Database().Path());
      !problem.empty()) {
    return Failed(Status::Invalid(problem));
  }
  const StatusOr<HistoryRun> run = ReadHistoryRun(reader, summary.id);
  if (!run.ok()) return Failed(run.status());
  std::vector<HistoryPanel> panels;
  // A span beyond the run's samples is drawn empty.
  if (span.from_ms < span.to_ms) {
    StatusOr<std::vector<HistoryPanel>> read =
        ReadHistoryPanels(reader, *run, span, HistoryColumns(size), true);
    if (!read.ok()) return Failed(read.status());
    panels = std::move(*read);
  }
  // The picture is drawn even when there are no panels, so an empty span still gives a file.
  const QByteArray bytes =
      RenderHistory(HistoryPictureOf(*run, span, std::move(panels)), option.format, size);
  if (const Status status = WriteFileAtomically(
          out, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      !status.ok())
    return Failed(status);
  return kExitOk;
}

// FindRun turns the word into an id, and the run's summary is then looked up among Runs. An id
// missing from that list is NotFound.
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

// Checks everything that needs no journal first (options, the RUN word, the one output, file
// names, sizes), so these usage errors exit 2 before the journal is opened. --from and --to come
// only after the run is found, because they are read relative to its start.
int RunHistory(const Words& words) {
  Args args;
  args.Value("--journal");
  args.Value("--from");
  args.Value("--to");
  args.Value("--csv");
  args.Flag("--stats");
  for (const PictureOption& option : kPictureOptions) args.Value(option.name);
  args.Value("--width");
  args.Value("--height");
  DeclareCsvOptions(args);
  if (!args.Parse(words)) return UsageError("history", args.Error(), kHistoryUsage);
  const auto& rest = args.Positionals();
  if (rest.empty())
    return UsageError("history", "RUN is needed: a run's id or last", kHistoryUsage);
  if (rest.size() > 1) return UsageError("history", "unexpected " + rest[1], kHistoryUsage);
  const std::string& which = rest[0];
  if (const std::string problem = RunWordProblem(which); !problem.empty())
    return UsageError("history", problem, kHistoryUsage);
  const PictureOption* picture = nullptr;
  // `picture` keeps the last picture option found, but any choice of more than one output is
  // refused below.
  int outputs = (args.Has("--stats") ? 1 : 0) + (args.Has("--csv") ? 1 : 0);
  for (const PictureOption& option : kPictureOptions) {
    if (!args.Has(option.name)) continue;
    picture = &option;
    ++outputs;
  }
  if (outputs != 1)
    return UsageError("history", "give one of --stats, --csv OUT, --png OUT, --svg OUT and --pdf OUT",
                      kHistoryUsage);
  if (const std::string problem = EmptyFileName(args, {"--csv", "--png", "--svg", "--pdf"});
      !problem.empty())
    return UsageError("history", problem, kHistoryUsage);
  QSize size = kPictureDefault;
  // Width and height apply only with a picture, and each one replaces its side of the 1200 × 600
  // default: --width 800 alone gives 800 × 600.
  for (const auto& [option, side] : {std::pair{"--width", &size.rwidth()}, {"--height", &size.rheight()}}) {
    const auto text = args.Get(option);
    if (!text) continue;
    if (!picture)
      return UsageError("history", std::string(option) + " goes with --png, --svg or --pdf", kHistoryUsage);
    const std::optional<int> pixels = PictureSide(*text);
    if (!pixels) {
      return UsageError("history",
                        std::string(option) + " \"" + *text + "\" is not a size: a whole number of pixels from " +
                            std::to_string(kPictureSideMin) + " to " + std::to_string(kPictureSideMax),
                        kHistoryUsage);
    }
    *side = *pixels;
  }
  const JournalPath journal = ChooseJournalPath(args, "history", kHistoryUsage);
  if (journal.exit != kExitOk) return journal.exit;
  journal::JournalReader reader;
  if (const Status opened = reader.Open(journal.path); !opened.ok()) return Failed(opened);
  const StatusOr<journal::RunSummary> run = RunNamed(reader, which);
  if (!run.ok()) return Failed(run.status());

  const StatusOr<std::vector<journal::PartSummary>> parts = reader.Parts(run->id);
  if (!parts.ok()) return Failed(parts.status());
  journal::TimeSpan span = WholeRun(*parts);
  // Each bound given replaces its end of the whole-run span, read relative to the run's start.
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
  // The order is checked only when both bounds are given. A lone --from past the run's end leaves
  // an empty span, which Stats prints as a count of 0 and Picture draws empty.
  if (args.Has("--from") && args.Has("--to") && span.from_ms >= span.to_ms)
    return UsageError("history", "--from is not before --to", kHistoryUsage);
  // --stats comes first, then a picture; --csv is the only case left.
  if (args.Has("--stats")) return Stats(reader, *run, *parts, span);
  if (picture) return Picture(reader, *run, span, *picture, *args.Get(picture->name), size);
  return Csv(reader, *run, span, args);
}

}  // namespace ql::cli
