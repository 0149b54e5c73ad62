#include "app/measuring/measuring_window.h"

#include <QCloseEvent>
#include <QPrinter>
#include <QScrollArea>

#include "app/commands/toolbar_icons.h"
#include "app/dialogs/csv_save.h"
#include "app/dialogs/dialogs.h"
#include "app/measuring/print_job.h"
#include "app/measuring/qarn_form.h"
#include "app/measuring/reading_list_view.h"
#include "app/measuring/window_host.h"
#include "files/list_csv.h"
#include "journal/journal_writer.h"
#include "run/ids.h"
#include "run/recording_hookup.h"

namespace ql {

MeasuringWindow::MeasuringWindow(WindowHost& host, Dialogs& dialogs, const QString& settingsPath)
    : host_(host),
      dialogs_(dialogs),
      store_(settingsPath),
      devices_(StoreDeviceMap(store_)),
      line_(devices_) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("measuringWindow"));
  // An empty title keeps the main frame's title as it is while maximized.
  setWindowTitle(QString());
  setWindowIcon(AppIcon());

  form_ = new QarnForm(dialogs_, host_, [this] { return PortDevices(); });
  // The form fills the window; a window smaller than the form's controls
  // scrolls.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("formScroll"));
  scroll->setWidgetResizable(true);
  scroll->setWidget(form_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setBackgroundRole(QPalette::Base);
  scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWidget(scroll);

  view_ = std::make_unique<CQarnView>(*form_, store_, clock_, line_);
  form_->List()->SetLines(&view_->Lines());
  connect(form_, &QarnForm::timerTick, this, [this] {
    form_->Handle([this] { view_->OnTimer(); });
    emit ticked();
  });
  connect(form_, &QarnForm::buttonCommand, this, [this](int id) { ViewCommand(id); });
  connect(form_, &QarnForm::drawRequested, this,
          [this] { form_->Handle([this] { view_->OnDraw(); }); });
  connect(form_, &QarnForm::maximizeRequested, this, &QWidget::showMaximized);
}

MeasuringWindow::~MeasuringWindow() {
  // A run the window closes on ends as a stopped run, not as one a crash
  // left behind.
  if (view_->OnUpdateRunning()) view_->OnRunStop();
  // What looks at the view goes before it; then the view: it closes its
  // port through the line and may still talk to the form; the list view
  // then shows no list. The journal it wrote to goes after it.
  for (const QPointer<QObject>& watcher : watchers_) delete watcher;
  view_.reset();
  journal_.reset();
  form_->List()->SetLines(nullptr);
}

bool MeasuringWindow::Create() {
  OpenRecording();
  int result = 0;
  form_->Handle([&] { result = view_->OnCreate(); });
  ReportSettingsProblems();
  return result == 0;
}

void MeasuringWindow::ReportSettingsProblems() {
  // As the store tells of a file it cannot use: on stderr; and in the
  // message pane, where a user looks.
  std::string pane;
  for (const std::string& problem : view_->SettingsProblems()) {
    qWarning("settings file %s: %s", qPrintable(store_.Path()), problem.c_str());
    pane += (pane.empty() ? "Settings: " : "; ") + problem;
  }
  if (!pane.empty()) form_->SetPaneText(pane::kMessage, pane);
}

void MeasuringWindow::OpenRecording() {
  CQarnView::RecordingHookup recording = RecordingHookupFor(
      Face::kGui, clock_, [this] { return devices_(view_->Link().DeviceName()); });
  if (journal::JournalWriter* writer = host_.RunJournal()) {
    journal_ = writer->NewFeed();
    recording.sinks.push_back(journal_.get());
  }
  view_->SetRecording(std::move(recording));
}

bool MeasuringWindow::CanLoadLines() const { return view_->OnUpdateIdle(); }

void MeasuringWindow::LoadLines(ReadingList lines) {
  form_->Handle([&] { view_->LoadRecordedLines(std::move(lines)); });
}

void MeasuringWindow::AddViewWatcher(QObject* watcher) { watchers_ << watcher; }

void MeasuringWindow::ExportListCsv() {
  if (view_->Lines().Count() == 0) {
    dialogs_.Message(this, QString::fromLatin1(kNoDataText), {});
    return;
  }
  const std::optional<CsvTarget> target = AskCsvTarget(dialogs_, this, csvChoice_, csvPath_);
  if (!target) return;
  WriteCsvFile(dialogs_, this, target->path, ListCsv(view_->Lines(), target->choices));
}

void MeasuringWindow::OnInitialUpdate() {
  form_->Handle([this] { view_->OnInitialUpdate(); });
}

void MeasuringWindow::ViewCommand(int id) {
  form_->Handle([&] { view_->OnCommand(id); });
  form_->ShowModes([this](int button) { return view_->OnUpdateCommand(button).checked; });
}

CommandState MeasuringWindow::ViewCommandState(int id) const {
  const CQarnView::CommandState state = view_->OnUpdateCommand(id);
  return {state.enabled, state.checked};
}

bool MeasuringWindow::HasLines() const { return view_->Lines().Count() > 0; }

bool MeasuringWindow::Running() const { return view_->OnUpdateRunning(); }

QStringList MeasuringWindow::PortDevices() const {
  QStringList devices;
  for (int port = 1; port <= 4; ++port) {
    devices << QString::fromStdString(devices_("COM" + std::to_string(port)));
  }
  return devices;
}

Status MeasuringWindow::StorePortDevice(const std::string& portName, const std::string& path) {
  return store_.WriteString("COMM", portName, path);
}

void MeasuringWindow::Print() {
  int pages = 0;
  form_->Handle([&] { pages = view_->OnPreparePrinting(); });
  if (pages < 1) return;
  QPrinter& printer = host_.Printer();
  if (!dialogs_.PrintDialog(this, printer, pages)) return;
  int from = printer.fromPage();
  int to = printer.toPage();
  if (from < 1 || to < from) {
    from = 1;
    to = pages;
  }
  if (!PrintReport(*form_, *view_, printer, from, std::min(to, pages))) PrintFailed(printer);
}

void MeasuringWindow::PrintPreview() {
  dialogs_.PrintPreview(this, host_.Printer(), [this](QPrinter& printer) {
    int pages = 0;
    form_->Handle([&] { pages = view_->OnPreparePrinting(); });
    if (pages >= 1) PrintReport(*form_, *view_, printer, 1, pages);
  });
}

void MeasuringWindow::PrintFailed(const QPrinter& printer) {
  const QString where =
      printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
  dialogs_.Message(this, QStringLiteral("Print Error!"),
                   QStringLiteral("The report could not be sent to %1.").arg(where));
}

void MeasuringWindow::closeEvent(QCloseEvent* event) {
  QMdiSubWindow::closeEvent(event);
  if (event->isAccepted()) host_.WindowClosed();
}

}  // namespace ql
