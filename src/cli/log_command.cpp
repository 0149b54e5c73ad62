// quintaline-cli log: a recording run without a window. Start, the 50 ms
// tick in the text form, Stop, then Save when asked. A list line goes to
// stdout once its sample is committed to the run journal or kept in the
// run's spill file (unless section "Journal" turns the journal off, or the
// journal fails: then at once); with --panel each recorded sample is
// followed by the texts of the nine panel controls, for scripts:
//
//   panel 1001="..." 1002="..." 1024="..." 1000="..." 1013="..." 1014="..." 1019="..." 1020="..."
//   1021="..."
//
// and with --boxes by the panel as a person reads it: the meter's display,
// then each mode box that shows something, by its name:
//
//       display 0.187 Vdc | REL REFERENCE 1.316 Vdc | PEAK HOLD MAX: 1.503 Vdc, MIN: 1.316 Vdc

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_writer.h"
#include "cli/alarm_teller.h"
#include "cli/args.h"
#include "cli/cli_host.h"
#include "cli/commands.h"
#include "cli/limit_options.h"
#include "cli/output.h"
#include "cli/reporting_store.h"
#include "cli/run_loop.h"
#include "cli/same_file.h"
#include "cli/silence_notice.h"
#include "files/atomic_file.h"
#include "journal/journal_db.h"
#include "journal/journal_writer.h"
#include "journal/retention.h"
#include "limits/alarm_record.h"
#include "limits/limit_settings.h"
#include "limits/limit_watch.h"
#include "link/link_port.h"
#include "link/pace_clock.h"
#include "link/posix_serial_line.h"
#include "publish/publish_settings.h"
#include "publish/publisher.h"
#include "publish/publisher_status.h"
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

// A box's text as read: its runs of blanks one blank, none at the ends.
std::string Tidied(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The mode boxes in the panel's order: the title the window shows over the
// box (a control's text, else its own) and the controls inside it.
struct ModeBox {
  int titleControl;  // 0: the title is fixed
  const char* title;
  std::vector<int> controls;
};

std::string BoxesLine(const CliHost& host) {
  static const std::array<ModeBox, 4> kBoxes{{
      {0, ctl::kRelGroupTitle, {ctl::kRelRefText}},
      {0, ctl::kDbGroupTitle, {ctl::kDbRefText}},
      {ctl::kStatGroup, "", {ctl::kPeakMax, ctl::kPeakMin}},
      {ctl::kStatGroup, "", {ctl::kMinMaxMax, ctl::kMinMaxAvg, ctl::kMinMaxMin}},
  }};
  std::string line = "    display " + Tidied(host.ControlText(ctl::kReading) + " " +
                                          host.ControlText(ctl::kUnit));
  for (const ModeBox& box : kBoxes) {
    std::string shown;
    for (int id : box.controls) {
      const std::string text = Tidied(host.ControlText(id));
      if (!text.empty()) shown += (shown.empty() ? " " : ", ") + text;
    }
    if (shown.empty()) continue;
    const std::string title = box.titleControl != 0 ? host.ControlText(box.titleControl) : box.title;
    line += " | " + Tidied(title) + shown;
  }
  return Latin1ToUtf8(line);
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
// How long the end of a run waits for the broker to acknowledge what it
// was sent.
constexpr std::chrono::seconds kPublishEndWait{10};
// How often --stats prints the publisher's state.
constexpr std::chrono::seconds kStatsEvery{1};

// The lines of recorded samples, printed once the journal has them safe.
class HeldLines {
 public:
  void Add(std::string line, std::vector<std::string> after) {
    held_.push_back({std::move(line), std::move(after)});
  }
  // Prints the first lines until `settled` of them were printed in all.
  void PrintUpTo(std::int64_t settled) {
    while (!held_.empty() && printed_ < settled) {
      PrintLine(held_.front().line);
      for (const std::string& after : held_.front().after) PrintLine(after);
      held_.pop_front();
      ++printed_;
    }
  }
  void PrintAll() { PrintUpTo(printed_ + static_cast<std::int64_t>(held_.size())); }

 private:
  struct Held {
    std::string line;
    std::vector<std::string> after;  // the panel's lines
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
  bool boxes = false;
  long long samples = -1;  // no limit
  std::optional<double> seconds;
  std::optional<std::string> saveFile;
  std::optional<std::string> rawFile;
  bool reconnect = false;
  std::string settings;                // empty: SettingsPath's choice
  std::optional<std::string> journal;  // none: the default journal
  // Over section [Publish]'s Url, Topic and Qos.
  std::optional<std::string> publishUrl;
  std::optional<std::string> topic;
  std::optional<std::string> qos;
  bool stats = false;
  LimitOptions limits;  // over section [Limits]
  bool stopOnAlarm = false;
  std::vector<std::string> onAlarm;  // every alarm's command, over the section's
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
  options.boxes = args.Has("--boxes");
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
  options.journal = args.Get("--journal");
  options.publishUrl = args.Get("--publish");
  if (options.publishUrl && options.publishUrl->empty()) return "--publish needs a URL";
  options.topic = args.Get("--topic");
  options.qos = args.Get("--qos");
  options.stats = args.Has("--stats");
  options.stopOnAlarm = args.Has("--stop-on-alarm");
  if (args.HasTrailing() && !args.Has("--on-alarm")) return "-- needs --on-alarm before it";
  if (args.Has("--on-alarm") && args.Trailing().empty())
    return "--on-alarm needs a command after --: --on-alarm -- CMD ARG...";
  options.onAlarm = args.Trailing();
  return ReadLimitOptions(args, options.limits);
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

void PrintPublisherNews(publish::Publisher& publisher) {
  for (const std::string& news : publisher.TakeNews())
    PrintError("quintaline-cli log: " + news);
}

// A file the run reads or writes, and whether it writes it.
struct RunFile {
  std::string what;
  std::string path;
  bool written;
};

// The first output of the run that is another of its files, said; else an
// empty text. A save over the journal would replace its whole history.
std::string OverlapProblem(const std::vector<RunFile>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      if (!files[i].written && !files[j].written) continue;
      if (!SameFile(files[i].path, files[j].path)) continue;
      const bool firstWritten = files[i].written;
      const RunFile& output = firstWritten ? files[i] : files[j];
      const RunFile& other = firstWritten ? files[j] : files[i];
      return output.what + " " + output.path + " and " + other.what + " " + other.path +
             " are one file, which the run would write over; nothing was recorded";
    }
  }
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
                           "--save", "--raw", "--settings", "--journal", "--publish", "--topic",
                           "--qos"}) {
    args.Value(name);
  }
  args.Flag("--panel");
  args.Flag("--boxes");
  args.Flag("--reconnect");
  args.Flag("--stats");
  args.Flag("--stop-on-alarm");
  args.Flag("--on-alarm");
  args.AllowTrailing();
  DeclareLimitOptions(args);
  LogOptions options;
  if (!args.Parse(words)) return UsageError("log", args.Error(), kLogUsage);
  if (const std::string problem = ReadOptions(args, options); !problem.empty()) {
    return UsageError("log", problem, kLogUsage);
  }

  const StatusOr<std::string> settingsPath = SettingsPath(options.settings);
  if (!settingsPath.ok()) {
    PrintError("quintaline-cli log: " + settingsPath.status().reason() + " or give --settings PATH");
    return kExitFailed;
  }
  SettingsStore userStore(*settingsPath);
  ReportingStore store(userStore, "log");
  const journal::JournalSettings journalSettings = journal::ReadJournalSettings(store);
  // The journal's place is needed only when the journal is on.
  std::optional<std::string> journalPath = options.journal;
  if (!journalPath && journalSettings.enabled) {
    StatusOr<std::string> path = journal::DefaultJournalPath();
    if (!path.ok()) {
      PrintError("quintaline-cli log: " + path.status().reason() + " or give --journal PATH");
      return kExitFailed;
    }
    journalPath = *path;
  }
  if (journalPath) {
    if (const Status usable = journal::CheckJournalPath(*journalPath); !usable.ok())
      return UsageError("log", "--journal: " + usable.reason(), kLogUsage);
  }

  // A bad entry of section [Limits] is named once and left out.
  const limits::ReadLimits sectionLimits = limits::ReadLimitSettings(store);
  for (const Status& problem : sectionLimits.problems)
    PrintError("quintaline-cli log: settings file " + userStore.Path() + ": " + problem.reason());
  const limits::LimitSettings limitSettings =
      LimitsInForce(sectionLimits.settings, options.limits);
  // An action of an alarm that is never watched would never happen.
  for (const auto& [given, name] : {std::pair{options.stopOnAlarm, "--stop-on-alarm"},
                                    std::pair{!options.onAlarm.empty(), "--on-alarm"}}) {
    if (given && !limitSettings.AnyLimit() && !limitSettings.silence) {
      return UsageError("log", std::string(name) +
                                   " needs a limit (--limit, --silence or section [Limits])",
                        kLogUsage);
    }
  }
  // A delay with no limit to hold back would be ignored without a word.
  if (options.limits.delay && !limitSettings.AnyLimit())
    return UsageError("log", "--delay needs a limit (--limit or section [Limits])", kLogUsage);

  std::vector<RunFile> files;
  if (options.saveFile) files.push_back({"--save", *options.saveFile, true});
  if (options.rawFile) files.push_back({"--raw", *options.rawFile, true});
  if (journalPath) files.push_back({"the run journal", *journalPath, journalSettings.enabled});
  files.push_back({"the settings file", *settingsPath, false});
  files.push_back({"the meter's port", options.device, false});
  if (const std::string problem = OverlapProblem(files); !problem.empty()) {
    PrintError("quintaline-cli log: " + problem);
    return kExitFailed;
  }

  // A target that cannot be saved is found now, not after an hour's run.
  if (options.saveFile) {
    if (const Status status = CheckReplaceable(*options.saveFile); !status.ok()) {
      PrintError("quintaline-cli log: " + status.reason());
      return kExitFailed;
    }
  }

  InstallStopSignals();
  const std::string device = options.device;
  PosixSerialLine line([device](const std::string&) { return device; });
  // The writer opens the journal, and removes its old runs, on its own
  // thread: nothing of it waits on the tick.
  std::unique_ptr<journal::JournalWriter> journal;
  std::unique_ptr<journal::JournalFeed> feed;
  SystemWallClock clock;  // times the list and the journal alike
  if (journalSettings.enabled) {
    journal = std::make_unique<journal::JournalWriter>(
        journal::JournalWriter::Options{*journalPath, journalSettings, false});
    feed = journal->NewFeed();
  }
  CliHost host;
  CQarnView view(host.Parts(), store, clock, line);
  SilenceNotice silence(options.device);
  // The limits are watched after the journal's feed, which keeps their alarms.
  std::unique_ptr<limits::AlarmRecord> alarmRecord;
  if (feed) alarmRecord = std::make_unique<limits::AlarmRecord>(limitSettings, *feed);
  // A command learns the run's id once the journal has stored the run.
  AlarmTeller alarms(alarmRecord.get(), limitSettings, {options.stopOnAlarm, options.onAlarm},
                     [&feed] {
                       const std::int64_t id = feed ? feed->RunId() : 0;
                       return id > 0 ? std::to_string(id) : std::string();
                     });
  limits::LimitWatch limitWatch(limitSettings, SteadyClock(), alarms);
  std::unique_ptr<publish::Publisher> publisher;
  const auto hookUp = [&] {
    CQarnView::RecordingHookup recording =
        RecordingHookupFor(Face::kCli, clock, [device] { return device; });
    if (feed) recording.sinks.push_back(feed.get());
    recording.sinks.push_back(&silence);
    if (publisher) recording.sinks.push_back(publisher.get());
    if (alarmRecord) recording.sinks.push_back(alarmRecord.get());
    recording.sinks.push_back(&limitWatch);
    view.SetRecording(std::move(recording));
  };
  hookUp();
  view.OnCreate();
  view.OnInitialUpdate();
  if (options.samplingCommand) view.OnCommand(*options.samplingCommand);
  if (options.dbCommand) view.OnCommand(*options.dbCommand);
  for (const std::string& problem : view.SettingsProblems()) {
    PrintError("quintaline-cli log: settings file " + userStore.Path() + ": " + problem);
  }
  // The view takes a stored code outside the five as a period in 50 ms steps.
  if (std::ranges::none_of(view.SamplingChecks(), [](int check) { return check != 0; })) {
    PrintError("quintaline-cli log: stored sampling Current=" +
               std::to_string(view.PortSettings().m_nSampling) +
               " in section \"Sampling Time\" of " + userStore.Path() + " is none of " +
               SamplingNames() + "; a sample is taken every " +
               std::to_string(SamplingPeriod(view.PortSettings().m_nSampling).count()) + " ms");
  }

  // Publishing is checked before the run starts: a bad URL, topic or
  // password file records nothing. Its default topic names the port.
  publish::PublishSettings publishSettings = publish::ReadPublishSettings(store);
  if (options.publishUrl) publishSettings.url = *options.publishUrl;
  if (options.topic) publishSettings.topic = *options.topic;
  if (options.qos) publishSettings.qos = *options.qos;
  if (publishSettings.url.empty() && (options.topic || options.qos)) {
    return UsageError("log", "--topic and --qos need --publish URL (or Url in section [Publish])",
                      kLogUsage);
  }
  const StatusOr<std::optional<publish::PublishTarget>> target = publish::ParsePublishTarget(
      publishSettings, {HostName(), PortNameOfNumber(view.PortNumber())});
  if (!target.ok()) {
    PrintError("quintaline-cli log: publishing: " + target.status().reason() +
               "; nothing was recorded");
    return kExitFailed;
  }
  if (target->has_value()) {
    if (!journal) {
      PrintError("quintaline-cli log: publishing needs the run journal, which section [Journal] "
                 "turns off (Enabled=0); nothing was recorded");
      return kExitFailed;
    }
    StatusOr<std::unique_ptr<publish::Publisher>> started = publish::Publisher::Start(
        {**target, publishSettings.url, *journalPath}, *journal);
    if (!started.ok()) {
      PrintError("quintaline-cli log: publishing: " + started.status().reason() +
                 "; nothing was recorded");
      return kExitFailed;
    }
    publisher = std::move(*started);
    hookUp();
  }

  // Started once nothing refuses the run: a refused one leaves no journal.
  if (journal) journal->Start();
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
  auto nextStats = std::chrono::steady_clock::now() + kStatsEvery;
  RunTicks([&] {
    const auto now = std::chrono::steady_clock::now();
    if (deadline && now >= *deadline) return false;
    if (publisher) PrintPublisherNews(*publisher);
    if (options.stats && now >= nextStats) {
      PrintLine("stats " + publish::PublisherStatusLine(publisher ? publisher->Status()
                                                                   : publish::PublisherStatus{}));
      nextStats = now + kStatsEvery;
    }
    const long long before = lines.TotalAdded();
    view.OnTimer();
    if (limitWatch.Ticking()) limitWatch.Tick(clock.Now());
    alarms.TellCommands(clock);
    const long long added = lines.TotalAdded() - before;
    for (int i = lines.Count() - static_cast<int>(added); i < lines.Count(); ++i) {
      // The panel shows the newest sample, and only in the text form.
      std::vector<std::string> after;
      if (i + 1 == lines.Count() && view.DisplayForm() == FORM_TEXT) {
        if (options.panel) after.push_back(PanelLine(host));
        if (options.boxes) after.push_back(BoxesLine(host));
      }
      held.Add(Latin1ToUtf8(lines.View(i)), std::move(after));
    }
    printSettled();
    const bool lost = view.Link().LineLost();
    if (capture) {
      if (const std::optional<Status> failure = capture->TakeFailure()) {
        reportCaptureFailure(*failure);
      }
    }
    if (lost && !options.reconnect) return false;
    if (alarms.StopAsked()) return false;
    return options.samples < 0 || lines.TotalAdded() < options.samples;
  });
  const bool lost = view.Link().LineLost() && !options.reconnect;
  view.SetByteTap(nullptr);
  // The alarms' commands end (within their time) before the run's stop,
  // after which the journal takes no event of it.
  alarms.RunEnding(clock);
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
  // The run's last events (its alarms' commands, its stop) are awaited
  // too: the publisher sends only what the journal holds when it finishes.
  if (feed) {
    const auto pending = [&] {
      const WorkCounters work = journal->Counters();
      return feed->Settled() < feed->Taken() || work.done < work.queued;
    };
    const auto until = std::chrono::steady_clock::now() + kSettleWait;
    while (pending() && !journal->Failing() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  printSettled();
  // What the journal holds goes to the broker before the writer ends: the
  // publisher's cursor is stored through it.
  if (publisher) {
    const std::int64_t unsent = publisher->Finish(kPublishEndWait);
    PrintPublisherNews(*publisher);
    if (unsent > 0) {
      PrintError("quintaline-cli log: " + std::to_string(unsent) + " samples were not published to " +
                 publisher->Status().broker +
                 "; they wait in the journal for the next run that publishes there");
    }
  }
  // The save's event goes to the journal too; then the writer ends.
  const bool journalMissed = journal && !FinishJournal(*journal);
  held.PrintAll();
  if (lost || captureFailed || saveFailed) return kExitFailed;
  if (journalMissed) return kExitJournalMissed;
  return alarms.StopAsked() ? kExitStoppedByAlarm : kExitOk;
}

}  // namespace ql::cli
