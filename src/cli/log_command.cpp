// quintaline-cli log: a recording run without a window. Start, the 50 ms
// tick in the text form, Stop, then Save when asked. A list line goes to
// stdout once its sample is committed to the run journal or kept in the
// run's spill file (unless section "Journal" turns the journal off, or the
// journal fails: then at once); with --panel each recorded sample is
// followed by the texts of the nine panel controls:
//
//   panel 1001="..." 1002="..." 1024="..." 1000="..." 1013="..." 1014="..." 1019="..." 1020="..."
//   1021="..."

#include <algorithm>
#include <limits>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "capture/capture_writer.h"
#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/run_loop.h"
#include "cli/silence_notice.h"
#include "files/atomic_file.h"
#include "journal/journal_db.h"
#include "journal/journal_writer.h"
#include "journal/retention.h"
#include "link/posix_serial_line.h"
#include "qtsupport/settings_store.h"
#include "qtsupport/text_edge.h"
#include "run/ids.h"
#include "run/journal_sink.h"
#include "run/qarn_view.h"
#include "run/recording_hookup.h"
#include "run/settings_tables.h"

namespace ql::cli {

namespace {

constexpr std::array<int, 9> kPanelControls{ctl::kReading,   ctl::kUnit,      ctl::kRelRefText,
                                            ctl::kDbRefText, ctl::kPeakMax,   ctl::kPeakMin,
                                            ctl::kMinMaxMax, ctl::kMinMaxAvg, ctl::kMinMaxMin};

std::optional<int> ModeButton(std::string_view name) {
  if (name == "rel") return ctl::kRelButton;
  if (name == "db") return ctl::kDbButton;
  if (name == "ph") return ctl::kPeakButton;
  if (name == "mm") return ctl::kMinMaxButton;
  return std::nullopt;
}

std::string PanelLine(const CliHost& host) {
  std::string line = "panel";
  for (int id : kPanelControls) {
    line += ' ' + std::to_string(id) + '=' + Quoted(host.ControlText(id));
  }
  return line;
}

constexpr double kMaxSeconds = 1e9;

// How long the end of a run waits for a journal another program holds.
constexpr std::chrono::seconds kJournalEndWait{5};
// How long it waits for the last samples to be committed or spilled, which
// takes the writer a few milliseconds.
constexpr std::chrono::seconds kSettleWait{1};
// A journal held for less than this at the end is not worth a word.
constexpr std::chrono::milliseconds kQuietWait{600};

// The lines of recorded samples, printed once the journal has them safe.
class HeldLines {
 public:
  void Add(std::string line, std::optional<std::string> panel) {
    held_.push_back({std::move(line), std::move(panel)});
  }
  // Prints the first lines until `settled` of them were printed in all.
  void PrintUpTo(std::int64_t settled) {
    while (!held_.empty() && printed_ < settled) {
      PrintLine(held_.front().line);
      if (held_.front().panel) PrintLine(*held_.front().panel);
      held_.pop_front();
      ++printed_;
    }
  }
  void PrintAll() { PrintUpTo(printed_ + static_cast<std::int64_t>(held_.size())); }

 private:
  struct Held {
    std::string line;
    std::optional<std::string> panel;
  };
  std::deque<Held> held_;
  std::int64_t printed_ = 0;
};

void PrintJournalNews(journal::JournalWriter& writer) {
  for (const std::string& report : writer.TakeNews().reports)
    PrintError("quintaline-cli log: " + report);
}

struct LogOptions {
  std::string device;
  std::optional<int> samplingCommand;
  std::optional<int> dbCommand;
  std::vector<int> modeButtons;
  bool panel = false;
  long long samples = -1;  // no limit
  std::optional<double> seconds;
  std::optional<std::string> saveFile;
  std::optional<std::string> rawFile;
  bool reconnect = false;
  std::string settings;
  std::string journal;  // empty: the default journal
};

// Returns an empty text when the options are sound, else the problem.
std::string ReadOptions(const Args& args, LogOptions& options) {
  if (!args.Positionals().empty()) return "unexpected argument " + args.Positionals().front();
  const auto port = args.Get("--port");
  if (!port || port->empty()) return "--port DEVICE is required";
  options.device = *port;
  if (const auto text = args.Get("--sampling")) {
    const auto choice = ParseSampling(*text);
    if (!choice) return "--sampling must be one of " + SamplingNames();
    options.samplingCommand = choice->command;
  }
  if (const auto text = args.Get("--db-ref")) {
    const auto ohms = ParseInteger(*text, 1, 1000);
    options.dbCommand = ohms ? DbReferenceCommand(*ohms) : std::nullopt;
    if (!options.dbCommand) {
      return "--db-ref must be one of " + DbReferenceOhms();
    }
  }
  if (const auto text = args.Get("--modes")) {
    std::istringstream list(*text);
    for (std::string name; std::getline(list, name, ',');) {
      const auto button = ModeButton(name);
      if (!button) return "--modes takes a comma list of rel, db, ph, mm";
      options.modeButtons.push_back(*button);
    }
  }
  options.panel = args.Has("--panel");
  if (const auto text = args.Get("--samples")) {
    const auto count = ParseInteger(*text, 1, kMaxCount);
    if (!count) return "--samples must be a whole number from 1 to " + std::to_string(kMaxCount);
    options.samples = *count;
  }
  if (const auto text = args.Get("--seconds")) {
    options.seconds = ParseNumber(*text, 0.001, kMaxSeconds);
    if (!options.seconds) {
      return "--seconds must be a number of seconds from 0.001 to " +
             std::to_string(static_cast<long long>(kMaxSeconds));
    }
  }
  if (std::string problem = EmptyFileName(args, {"--save", "--raw", "--journal"});
      !problem.empty()) {
    return problem;
  }
  options.saveFile = args.Get("--save");
  options.rawFile = args.Get("--raw");
  options.reconnect = args.Has("--reconnect");
  options.settings = args.Get("--settings").value_or("");
  options.journal = args.Get("--journal").value_or(journal::DefaultJournalPath());
  if (const Status usable = journal::CheckJournalPath(options.journal); !usable.ok())
    return "--journal: " + usable.reason();
  return {};
}

// Ends the journal's writer, waiting a few seconds for a journal another
// program holds. Returns false when samples are neither in the journal nor
// in a spill file; says what the journal missed or still waits for.
bool FinishJournal(journal::JournalWriter& writer) {
  // Another logger's commit holds the journal for a moment: no news.
  const auto quiet = std::chrono::steady_clock::now() + kQuietWait;
  while (writer.HeldBack() && std::chrono::steady_clock::now() < quiet)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (writer.HeldBack() && !writer.Failing()) {
    PrintError("quintaline-cli log: the journal " + writer.Path() +
               " is held by another program; waiting up to " +
               std::to_string(kJournalEndWait.count()) + " s for it");
  }
  const journal::WriterOutcome outcome = writer.Finish(kJournalEndWait);
  PrintJournalNews(writer);
  if (outcome.spilled > 0) {
    std::string files;
    for (const std::string& spill : outcome.spills) files += " " + spill;
    PrintError("quintaline-cli log: the journal " + writer.Path() + " stayed locked; " +
               std::to_string(outcome.spilled) +
               " samples wait in" + files + " and go into it when a recording program opens it next");
  }
  if (outcome.lost == 0) return true;
  PrintError("quintaline-cli log: the journal " + writer.Path() + " missed " +
             std::to_string(outcome.lost) + " samples: they could be neither written nor spilled");
  return false;
}

}  // namespace

int RunLog(const Words& words) {
  Args args;
  for (const char* name : {"--port", "--sampling", "--db-ref", "--modes", "--samples", "--seconds",
                           "--save", "--raw", "--settings", "--journal"}) {
    args.Value(name);
  }
  args.Flag("--panel");
  args.Flag("--reconnect");
  LogOptions options;
  if (!args.Parse(words)) return UsageError("log", args.Error(), kLogUsage);
  if (const std::string problem = ReadOptions(args, options); !problem.empty()) {
    return UsageError("log", problem, kLogUsage);
  }

  // A target that cannot be saved is found now, not after an hour's run.
  if (options.saveFile) {
    if (const Status status = CheckReplaceable(*options.saveFile); !status.ok()) {
      PrintError("quintaline-cli log: " + status.reason());
      return kExitFailed;
    }
  }

  InstallStopSignals();
  SettingsStore store(SettingsPath(QString::fromStdString(options.settings)));
  const std::string device = options.device;
  PosixSerialLine line([device](const std::string&) { return device; });
  // The writer opens the journal, and removes its old runs, on its own
  // thread: nothing of it waits on the tick.
  const journal::JournalSettings journalSettings = journal::ReadJournalSettings(store);
  std::unique_ptr<journal::JournalWriter> journal;
  std::unique_ptr<journal::JournalFeed> feed;
  SystemWallClock clock;  // times the list and the journal alike
  if (journalSettings.enabled) {
    journal = std::make_unique<journal::JournalWriter>(
        journal::JournalWriter::Options{options.journal, journalSettings, false});
    journal->Start();
    feed = journal->NewFeed();
  }
  CliHost host;
  CQarnView view(host.Parts(), store, clock, line);
  SilenceNotice silence(options.device);
  CQarnView::RecordingHookup recording =
      RecordingHookupFor(Face::kCli, clock, [device] { return device; });
  if (feed) recording.sinks.push_back(feed.get());
  recording.sinks.push_back(&silence);
  view.SetRecording(std::move(recording));
  view.OnCreate();
  view.OnInitialUpdate();
  if (options.samplingCommand) view.OnCommand(*options.samplingCommand);
  if (options.dbCommand) view.OnCommand(*options.dbCommand);
  for (const std::string& problem : view.SettingsProblems()) {
    PrintError("quintaline-cli log: settings file " + store.Path().toStdString() + ": " + problem);
  }
  // The view takes a stored code outside the five as a period in 50 ms steps.
  if (std::ranges::none_of(view.SamplingChecks(), [](int check) { return check != 0; })) {
    PrintError("quintaline-cli log: stored sampling Current=" +
               std::to_string(view.PortSettings().m_nSampling) +
               " in section \"Sampling Time\" of " + store.Path().toStdString() + " is none of " +
               SamplingNames() + "; a sample is taken every " +
               std::to_string(SamplingPeriod(view.PortSettings().m_nSampling).count()) + " ms");
  }

  view.OnCommand(cmd::kRunStart);
  if (!view.OnUpdateRunning()) return kExitFailed;  // the message box told why
  for (int button : options.modeButtons) view.OnCommand(button);

  // The capture's time starts with the first tick, right after the port
  // opened, as a replay's starts when its line is opened.
  std::unique_ptr<CaptureWriter> capture;
  if (options.rawFile) {
    const Status created =
        CaptureWriter::Create(*options.rawFile, SystemWallClock().Now().utc_us, capture);
    if (!created.ok()) {
      view.OnCommand(cmd::kRunStop);
      PrintError("quintaline-cli log: " + created.reason());
      return kExitFailed;
    }
    view.SetByteTap(capture.get());
  }
  bool captureFailed = false;
  const auto reportCaptureFailure = [&](const Status& failure) {
    PrintError("quintaline-cli log: the capture stopped: " + failure.reason() +
               "; the run goes on without it");
    captureFailed = true;
  };

  const auto deadline =
      options.seconds
          ? std::optional(std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(*options.seconds)))
          : std::nullopt;
  const ReadingList& lines = view.Lines();
  HeldLines held;
  // A line is printed once the journal holds its sample safe: committed, or
  // in the spill file. A journal that fails holds nothing: then at once.
  const auto printSettled = [&] {
    if (journal) PrintJournalNews(*journal);
    held.PrintUpTo(feed && !journal->Failing() ? feed->Settled()
                                               : std::numeric_limits<std::int64_t>::max());
  };
  RunTicks([&] {
    const auto now = std::chrono::steady_clock::now();
    if (deadline && now >= *deadline) return false;
    const long long before = lines.TotalAdded();
    view.OnTimer();
    const long long added = lines.TotalAdded() - before;
    for (int i = lines.Count() - static_cast<int>(added); i < lines.Count(); ++i) {
      const bool last = i + 1 == lines.Count();
      held.Add(Latin1ToUtf8(lines.View(i)),
               last && options.panel && view.DisplayForm() == FORM_TEXT
                   ? std::optional(PanelLine(host))
                   : std::nullopt);
    }
    printSettled();
    const bool lost = view.Link().LineLost();
    if (capture) {
      if (const std::optional<Status> failure = capture->TakeFailure()) {
        reportCaptureFailure(*failure);
      }
    }
    if (lost && !options.reconnect) return false;
    return options.samples < 0 || lines.TotalAdded() < options.samples;
  });
  const bool lost = view.Link().LineLost() && !options.reconnect;
  view.SetByteTap(nullptr);
  view.OnCommand(cmd::kRunStop);
  if (capture) {
    const Status outcome = capture->Finish();
    if (!outcome.ok() && !captureFailed) reportCaptureFailure(outcome);
  }

  bool saveFailed = false;
  if (options.saveFile && lines.TotalAdded() == 0) {
    PrintError("quintaline-cli log: no line was recorded; " + *options.saveFile + " not written");
    saveFailed = true;
  } else if (options.saveFile) {
    host.SetSavePath(*options.saveFile);
    const int before = host.MessageCount();
    view.OnCommand(cmd::kFileSave);
    saveFailed = host.MessageCount() != before;
  }
  // What is settled by now is printed before any wait for a locked journal.
  if (feed) {
    const auto until = std::chrono::steady_clock::now() + kSettleWait;
    while (feed->Settled() < feed->Taken() && !journal->Failing() &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  printSettled();
  // The save's event goes to the journal too; then the writer ends.
  const bool journalMissed = journal && !FinishJournal(*journal);
  held.PrintAll();
  if (lost || captureFailed || saveFailed) return kExitFailed;
  return journalMissed ? kExitJournalMissed : kExitOk;
}

}  // namespace ql::cli
