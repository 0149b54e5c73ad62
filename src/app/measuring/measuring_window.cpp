/*
 * Wires one measuring window together and runs its life. The constructor puts the form in a scroll
 * area, builds the CQarnView over the form, store, clock and serial line, and routes the form's
 * tick, button, draw and maximize signals to it. Every call into the view goes through
 * form_->Handle. Create must come after construction: it gives the view its recording sinks and
 * alarms, then runs the view's OnCreate. The counters stateVersion_ and shownVersion_ and the
 * alarms' version let each tick redraw the panel word, title and alarm mark only when something
 * changed.
 */
#include "app/measuring/measuring_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPrinter>
#include <QScrollArea>

#include "app/commands/toolbar_icons.h"
#include "app/dialogs/csv_save.h"
#include "app/dialogs/dialogs.h"
#include "app/measuring/print_job.h"
#include "app/measuring/qarn_form.h"
#include "app/measuring/reading_list_view.h"
#include "app/measuring/window_alarms.h"
#include "app/measuring/window_host.h"
#include "files/list_csv.h"
#include "journal/journal_writer.h"
#include "link/link_port.h"
#include "run/ids.h"
#include "run/recording_hookup.h"

namespace ql {

// Members are initialised in their declaration order: devices_ reads store_, and line_ takes
// devices_, so reordering these members in the header would break these initialisers.
MeasuringWindow::MeasuringWindow(WindowHost& host, Dialogs& dialogs, const std::string& settingsPath)
    : host_(host),
      dialogs_(dialogs),
      store_(settingsPath),
      devices_(StoreDeviceMap(store_)),
      line_(devices_) {
  // An accepted close deletes the window, so the destructor runs then.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("measuringWindow"));
  setWindowIcon(AppIcon());

  // The form gets a callback rather than a list, so it reads the port mapping as it stands at each
  // call.
  form_ = new QarnForm(dialogs_, host_, [this] { return PortDevices(); });
  // The form fills the window; a window smaller than the form's controls
  // scrolls.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("formScroll"));
  // The form grows with the window past its minimum size; below that size, scroll bars appear.
  scroll->setWidgetResizable(true);
  scroll->setWidget(form_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setBackgroundRole(QPalette::Base);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidget(scroll);

  view_ = std::make_unique<CQarnView>(*form_, store_, clock_, line_);
  // The list view shows the view's lines; the destructor clears this pointer once the view is
  // gone.
  form_->List()->SetLines(&view_->Lines());
  connect(form_, &QarnForm::timerTick, this, [this] {
    // Counted before the tick, so the difference is what the tick added: 120 lines before and 123
    // after adds 3 samples while a run goes on.
    const long long added = form_->LinesAdded();
    form_->Handle([this] { view_->OnTimer(); });
    alarms_->Tick(clock_);
    // Repaints the mark only if the alarms' version moved during this tick.
    ShowAlarmMark();
    // Only samples add lines on a tick.
    if (Running()) runSamples_ += form_->LinesAdded() - added;
    // NoteTickState sits on the left of the || so it runs on every tick and keeps tickState_
    // current; with the version test first it would be skipped.
    if (NoteTickState() || shownVersion_ != stateVersion_) ShowRunState();
    emit ticked();
  });
  connect(form_, &QarnForm::buttonCommand, this, [this](int id) { ViewCommand(id); });
  connect(form_, &QarnForm::drawRequested, this,
          [this] { form_->Handle([this] { view_->OnDraw(); }); });
  // Goes straight to the window's own maximize; the view is not involved.
  connect(form_, &QarnForm::maximizeRequested, this, &QWidget::showMaximized);
}

MeasuringWindow::~MeasuringWindow() {
  // A run the window closes on ends as a stopped run, not as one a crash
  // left behind.
  if (view_->OnUpdateRunning()) view_->OnRunStop();
  // What looks at the view goes before it; then the view: it closes its
  // port through the line and may still talk to the form; the list view
  // then shows no list. Its sinks go after it: the alarms, then the
  // journal they write to.
  for (const QPointer<QObject>& watcher : watchers_) delete watcher;
  view_.reset();
  alarms_.reset();
  journal_.reset();
  // The list view outlives this destructor as part of the widget tree, so it must not keep the
  // freed view's lines.
  form_->List()->SetLines(nullptr);
}

bool MeasuringWindow::Create() {
  // The view needs its sinks and alarms before OnCreate starts anything that records.
  OpenRecording();
  int result = 0;
  form_->Handle([&] { result = view_->OnCreate(); });
  ReportSettingsProblems();
  // OnCreate returns 0 on success; any other value makes Create fail.
  return result == 0;
}

void MeasuringWindow::ReportSettingsProblems() {
  // As the store tells of a file it cannot use: on stderr; and in the
  // message pane, where a user looks.
  std::string pane;
  std::vector<std::string> problems = view_->SettingsProblems();
  for (std::string& problem : host_.TakeLimitsProblems()) problems.push_back(std::move(problem));
  for (const std::string& problem : problems) {
    qWarning("settings file %s: %s", store_.Path().c_str(), problem.c_str());
    // Two problems "a" and "b" give the pane "Settings: a; b".
    pane += (pane.empty() ? "Settings: " : "; ") + problem;
  }
  if (!pane.empty()) form_->SetPaneText(pane::kMessage, pane);
}

void MeasuringWindow::OpenRecording() {
  CQarnView::RecordingHookup recording = RecordingHookupFor(
      Face::kGui, clock_, [this] { return devices_(view_->Link().DeviceName()); });
  // With no run journal, journal_ stays null and JournalRunId() answers 0.
  if (journal::JournalWriter* writer = host_.RunJournal()) {
    journal_ = writer->NewFeed();
    recording.sinks.push_back(journal_.get());
  }
  if (JournalSink* publisher = host_.RunPublisher()) recording.sinks.push_back(publisher);
  // Watched last, after the record of its alarms.
  alarms_ = std::make_unique<WindowAlarms>(host_.Limits(), journal_.get(), nullptr);
  alarms_->AddSinks(recording.sinks);
  // Not inside the tick that raised it: the view is in the middle of it.
  connect(alarms_.get(), &WindowAlarms::stopAsked, this, &MeasuringWindow::StopForAlarm,
          Qt::QueuedConnection);
  connect(alarms_.get(), &WindowAlarms::told, this,
          [this](const QString& text) { host_.SetPaneText(pane::kMessage, text); });
  alarms_->SetLateRecord(
      [this](std::int64_t run, const RunEvent& event) { return host_.StoreLateEvent(run, event); });
  // The hookup is moved into the view and is not used again here.
  view_->SetRecording(std::move(recording));
}

void MeasuringWindow::SetLimits(const limits::LimitSettings& settings) {
  // Changed between ticks, so the mark is shown now and listeners hear alarmsChanged at once
  // instead of waiting for a tick.
  alarms_->SetLimits(settings, clock_.Now());
  ShowAlarmMark();
  emit alarmsChanged();
}

void MeasuringWindow::AcknowledgeAlarms() {
  alarms_->AcknowledgeAll(clock_.Now());
  ShowAlarmMark();
  emit alarmsChanged();
}

void MeasuringWindow::RestoreAlarms(std::int64_t run,
                                    const std::vector<limits::AlarmState>& states) {
  alarms_->Restore(run, states);
  ShowAlarmMark();
  emit alarmsChanged();
}

void MeasuringWindow::SetAlarmSound(std::function<void()> sound) {
  alarms_->SetSound(std::move(sound));
}

void MeasuringWindow::ShowAlarmMark() {
  // The panel is touched only when the alarms' version differs from the one last shown.
  if (alarms_->Version() == alarmsShown_) return;
  alarmsShown_ = alarms_->Version();
  const WindowAlarms::Mark mark = alarms_->PanelMark();
  form_->ShowAlarmMark(mark.text, mark.up);
}

void MeasuringWindow::StopForAlarm(const QString& why) {
  // The stop arrives queued, so the run may already have ended.
  if (!Running()) return;
  ViewCommand(cmd::kRunStop);
  host_.SetPaneText(pane::kMessage, QStringLiteral("Run stopped by the alarm ") + why);
}

bool MeasuringWindow::CanLoadLines() const { return view_->OnUpdateIdle(); }

void MeasuringWindow::LoadLines(ReadingList lines, std::int64_t run) {
  ReplacingList([&] { form_->Handle([&] { view_->LoadRecordedLines(std::move(lines)); }); });
  // Set after the replacement, which clears both flags when it resets the list.
  listOfRun_ = true;
  listRun_ = run;
  ++stateVersion_;
}

template <class Replace>
void MeasuringWindow::ReplacingList(Replace&& replace) {
  // A stopped run's list that Save has not written, or lines the journal
  // gave: the journal keeps them, so nothing is asked.
  const bool unsaved = journal_ && listOfRun_ && !Running() && view_->OnUpdateFileSave() &&
                       HasLines();
  // A loaded run's id wins; a live run's list uses the feed's current run; without a journal it is
  // 0, which gives the message without a run number.
  const std::int64_t run = listRun_ != 0 ? listRun_ : journal_ ? journal_->RunId() : 0;
  const QString shown = host_.PaneText(pane::kMessage);
  // Taken before the replacement: whether the pane still shows the view's last message.
  const bool viewSaidIt = !shown.isEmpty() && shown == form_->LastMessage();
  const long long resets = form_->ListResets();
  std::forward<Replace>(replace)();
  // An unchanged reset count means the list was kept, so flags and pane stay as they were.
  if (form_->ListResets() == resets) return;
  listOfRun_ = false;
  listRun_ = 0;
  // What the view said of the list it dropped ("Meter connection lost") is
  // no longer true.
  if (viewSaidIt && host_.PaneText(pane::kMessage) == shown) host_.SetPaneText(pane::kMessage, {});
  if (unsaved) {
    // Run 7 gives "The previous list is kept in the journal, run 7."
    host_.SetPaneText(pane::kMessage,
                      run > 0 ? QStringLiteral("The previous list is kept in the journal, run %1.")
                                    .arg(run)
                              : QStringLiteral("The previous list is kept in the journal."));
  }
}

QString MeasuringWindow::RunText() const {
  // runClock_ is invalid until the first run starts.
  if (!Running() || !runClock_.isValid()) return {};
  const qint64 seconds = runClock_.elapsed() / 1000;
  // Asked on every tick; its text changes a few times a second at most.
  if (seconds == runText_.seconds && runSamples_ == runText_.samples) return runText_.text;
  // 3725 seconds and 1 sample read "1:02:05, 1 sample"; the hours are not padded.
  runText_ = {seconds, runSamples_,
              QStringLiteral("%1:%2:%3, %4 %5")
                  .arg(seconds / 3600)
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                  .arg(runSamples_)
                  .arg(runSamples_ == 1 ? QStringLiteral("sample") : QStringLiteral("samples"))};
  return runText_.text;
}

bool MeasuringWindow::NoteTickState() {
  const TickState now{Running(),
                      view_->OnUpdateRecording(),
                      view_->OnUpdateIdle(),
                      view_->OnUpdateFileSave(),
                      HasLines(),
                      view_->MeterStateNow()};
  // Only a change in one of the six fields moves stateVersion_.
  if (now == tickState_) return false;
  tickState_ = now;
  ++stateVersion_;
  return true;
}

void MeasuringWindow::StopRun() {
  if (Running()) ViewCommand(cmd::kRunStop);
}

void MeasuringWindow::ShowRunState() {
  shownVersion_ = stateVersion_;
  QString state;
  switch (view_->MeterStateNow()) {
    case MeterState::kNoMeter:
      state = QStringLiteral("NO METER");
      break;
    case MeterState::kSilent:
      state = QStringLiteral("SILENT");
      break;
    case MeterState::kHeard:
      // Pausing keeps Running() true with recording off; a heard meter with no run shows no word.
      if (Running() && !view_->OnUpdateRecording()) state = QStringLiteral("PAUSED");
      break;
  }
  // NO METER, SILENT or PAUSED dims the fields; so does a meter that is heard but not recording.
  form_->ShowPanelState(state, view_->OnUpdateRecording() && state.isEmpty());
  // Port 2 gives "COM2", and the title adds that port's device path from this window's settings.
  const QString port = QStringLiteral("COM%1").arg(view_->Link().Port());
  const QString title =
      QStringLiteral("%1 (%2)").arg(port, QString::fromStdString(devices_(port.toStdString())));
  if (windowTitle() != title) setWindowTitle(title);
}

// QPointer turns null when a watcher is deleted elsewhere, so the destructor's delete then does
// nothing.
void MeasuringWindow::AddViewWatcher(QObject* watcher) { watchers_ << watcher; }

void MeasuringWindow::ExportListCsv() {
  if (view_->Lines().Count() == 0) {
    dialogs_.Message(this, QString::fromLatin1(kNoDataText), {});
    return;
  }
  const std::optional<CsvTarget> target = AskCsvTarget(
      dialogs_, this,
      QStringLiteral("The list of readings, %1 lines").arg(view_->Lines().Count()), csvChoice_,
      csvPath_);
  // Nothing is written when no target comes back.
  if (!target) return;
  WriteCsvFile(dialogs_, this, target->path, ListCsv(view_->Lines(), target->choices));
}

void MeasuringWindow::OnInitialUpdate() {
  form_->Handle([this] { view_->OnInitialUpdate(); });
  ShowRunState();
}

void MeasuringWindow::ViewCommand(int id) {
  // Moved before the command, so the ShowRunState call at the end redraws even if nothing else
  // noticed the change.
  ++stateVersion_;
  const bool wasRunning = Running();
  // The host hears of a new run only when none was running before.
  if (id == cmd::kRunStart && !wasRunning) host_.NewRunStarting(PortNameOfNumber(view_->Link().Port()));
  const auto command = [&] { form_->Handle([&] { view_->OnCommand(id); }); };
  // Only a run start or a file open may replace the list, so only they go through the unsaved-list
  // check.
  if (id == cmd::kRunStart || id == cmd::kFileOpen) {
    ReplacingList(command);
  } else {
    command();
  }
  // Resuming a paused run keeps Running() true throughout, so only a fresh run passes here.
  if (!wasRunning && Running()) {
    // A new run: its lines are the journal's current run of this window.
    runClock_.start();
    runSamples_ = 0;
    listOfRun_ = true;
    listRun_ = 0;
    emit runStarted();
  }
  // Mode buttons follow the view's checked state after every command.
  form_->ShowModes([this](int button) { return view_->OnUpdateCommand(button).checked; });
  ShowRunState();
}

CommandState MeasuringWindow::ViewCommandState(int id) const {
  const CQarnView::CommandState state = view_->OnUpdateCommand(id);
  return {state.enabled, state.checked};
}

bool MeasuringWindow::HasLines() const { return view_->Lines().Count() > 0; }

bool MeasuringWindow::Running() const { return view_->OnUpdateRunning(); }

std::int64_t MeasuringWindow::JournalRunId() const { return journal_ ? journal_->RunId() : 0; }

QStringList MeasuringWindow::PortDevices() const {
  QStringList devices;
  // Always four entries, COM1 to COM4 in order, whatever the mapping holds.
  for (int port = 1; port <= 4; ++port) {
    devices << QString::fromStdString(devices_("COM" + std::to_string(port)));
  }
  return devices;
}

Status MeasuringWindow::StorePortDevice(const std::string& portName, const std::string& path) {
  // The title shows the device path, so storing one must redraw it.
  ++stateVersion_;
  return store_.WriteBytes("COMM", portName, path);
}

void MeasuringWindow::Print() {
  int pages = 0;
  form_->Handle([&] { pages = view_->OnPreparePrinting(); });
  // No printable pages: no dialog is shown.
  if (pages < 1) return;
  TellReportCoverage();
  QPrinter& printer = host_.Printer();
  if (!dialogs_.PrintDialog(this, printer, pages)) return;
  int from = printer.fromPage();
  int to = printer.toPage();
  // QPrinter reports page 0 when no range was chosen, which then means all pages.
  if (from < 1 || to < from) {
    from = 1;
    to = pages;
  }
  // The end is clamped: a range of 2 to 9 on a 5-page report prints pages 2 to 5.
  if (!PrintReport(*form_, *view_, printer, from, std::min(to, pages))) PrintFailed(printer);
}

void MeasuringWindow::PrintPreview() {
  TellReportCoverage();
  dialogs_.PrintPreview(this, host_.Printer(), [this](QPrinter& printer) {
    int pages = 0;
    form_->Handle([&] { pages = view_->OnPreparePrinting(); });
    // The pages are prepared again each time the preview asks for output.
    if (pages >= 1) PrintReport(*form_, *view_, printer, 1, pages);
  });
}

void MeasuringWindow::TellReportCoverage() {
  const std::string notice = view_->ReportCoverage();
  if (!notice.empty()) dialogs_.Message(this, QString::fromStdString(notice), {});
}

void MeasuringWindow::PrintFailed(const QPrinter& printer) {
  // Output to a file names the file; otherwise the printer is named.
  const QString where =
      printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
  dialogs_.Message(this, QStringLiteral("Print Error!"),
                   QStringLiteral("The report could not be sent to %1.").arg(where));
}

void MeasuringWindow::keyPressEvent(QKeyEvent* event) {
  // Esc wherever the focus is in the window: no control of it takes Esc.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    AcknowledgeAlarms();
    event->accept();
    return;
  }
  QMdiSubWindow::keyPressEvent(event);
}

void MeasuringWindow::closeEvent(QCloseEvent* event) {
  // A running window closes only if the host agrees.
  if (Running() && !host_.WindowMayClose(*this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
  // The base class may still refuse the close; then the run keeps going and the host is not told.
  if (!event->isAccepted()) return;
  // The run is stopped before the host hears of the close; deletion follows from WA_DeleteOnClose.
  StopRun();
  host_.WindowClosed(*this);
}

}  // namespace ql
