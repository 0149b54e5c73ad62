/*
 * The measuring window hosts a QarnForm in a scroll area and drives a CQarnView, which holds the
 * run; the form's signals (timer tick, button command, draw request) are turned into calls on the
 * view, each run inside form_->Handle. Create opens the journal feed before the view's OnCreate,
 * so the view is created with its feed already set. Each tick runs the view's timer work, then the
 * raw capture, then emits ticked for listeners such as the journal dialog. The destructor tears
 * members down in a fixed order, and an accepted close also closes the main frame.
 */
#include "app/measuring_window.h"

#include <QCloseEvent>
#include <QFile>
#include <QPrinter>
#include <QScrollArea>

#include "app/csv_save.h"
#include "app/dialogs.h"
#include "app/journal_dialog.h"
#include "app/link_status_window.h"
#include "app/main_frame.h"
#include "app/print_job.h"
#include "app/qarn_form.h"
#include "app/raw_capture.h"
#include "app/reading_list_view.h"
#include "files/list_csv.h"
#include "journal/journal_db.h"
#include "journal/journal_writer.h"
#include "run/ids.h"

namespace ql {

// The member order in the header (store_, devices_, line_) is what lets devices_ be built from
// store_ and line_ from devices_; reordering those members would read ones not yet constructed.
MeasuringWindow::MeasuringWindow(CMainFrame& frame, Dialogs& dialogs, const QString& settingsPath)
    : frame_(frame),
      dialogs_(dialogs),
      store_(settingsPath),
      devices_(StoreDeviceMap(store_)),
      line_(devices_) {
  // The window deletes itself once closed, so closing runs the destructor, which stops a run still
  // going.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("measuringWindow"));
  // An empty title keeps the main frame's title as it is while maximized.
  setWindowTitle(QString());
  setWindowIcon(frame.windowIcon());

  // The form gets a callable rather than a list, so each time it calls it, it gets the COM1..COM4
  // mapping as devices_ gives it then.
  form_ = new QarnForm(dialogs_, frame_, [this] { return PortDevices(); });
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

  // The view takes the form, store, clock and line by reference, so it is made only after all four
  // exist; the capture wraps the view, and the list view shows the view's lines.
  view_ = std::make_unique<CQarnView>(*form_, store_, clock_, line_);
  capture_ = std::make_unique<RawCapture>(*view_);
  form_->List()->SetLines(&view_->Lines());
  // Within a tick the view's timer work comes first, then the capture learns whether the run still
  // goes on, and ticked is emitted last, so listeners see the state after both.
  connect(form_, &QarnForm::timerTick, this, [this] {
    form_->Handle([this] { view_->OnTimer(); });
    if (const std::optional<Status> failure = capture_->AfterTick(view_->OnUpdateRunning())) {
      CaptureFailed(*failure);
    }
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
  // What looks at the link goes before it; then the view: it closes its
  // port through the line and may still talk to the form; the list view
  // then shows no list. The journal it wrote to goes after it.
  delete linkStatus_;
  capture_.reset();
  view_.reset();
  journal_.reset();
  form_->List()->SetLines(nullptr);
}

// Returns true only when the view's OnCreate returned 0.
bool MeasuringWindow::Create() {
  OpenJournal();
  int result = 0;
  form_->Handle([&] { result = view_->OnCreate(); });
  return result == 0;
}

void MeasuringWindow::OpenJournal() {
  journal::JournalWriter* writer = frame_.RunJournal();
  // With the journal off, journal_ stays null and the view is never given a journal.
  if (!writer) return;
  journal_ = writer->NewFeed();
  // The device callable resolves the link's current device name through devices_ each time it is
  // called.
  view_->SetJournal({journal_.get(), &clock_, QUINTALINE_VERSION, "gui",
                     [this] { return devices_(view_->Link().DeviceName()); }});
}

void MeasuringWindow::ShowJournal() {
  // The dialog is made once, as a child of this window, and reused on every later call.
  if (!journalDialog_) {
    JournalDialog::Target target;
    // Recorded lines may be loaded only while the view is idle; after a load the frame re-reads
    // its command states.
    target.canLoad = [this] { return view_->OnUpdateIdle(); };
    target.load = [this](ReadingList lines) {
      form_->Handle([&] { view_->LoadRecordedLines(std::move(lines)); });
      frame_.RefreshCommandStates();
    };
    journalDialog_ =
        new JournalDialog(dialogs_, journal::DefaultJournalPath(), std::move(target), this);
    // Whether a part may be loaded changes with the run.
    connect(this, &MeasuringWindow::ticked, journalDialog_, [this] {
      if (journalDialog_->isVisible()) journalDialog_->UpdateButtons();
    });
  }
  journalDialog_->show();
  journalDialog_->raise();
  journalDialog_->activateWindow();
  journalDialog_->Refresh();
}

void MeasuringWindow::ExportListCsv() {
  // With an empty list the user gets a message and no file dialog.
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
  // After each command the form's mode buttons are redrawn from the view's checked state for each
  // button.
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

bool MeasuringWindow::StorePortDevice(const std::string& portName, const std::string& path) {
  return store_.WriteString("COMM", portName, path);
}

LinkStatusWindow* MeasuringWindow::ShowLinkStatus() {
  // QPointer becomes null once the status window is destroyed, so a destroyed one is made again
  // here.
  if (!linkStatus_) linkStatus_ = new LinkStatusWindow(*this, &frame_);
  linkStatus_->show();
  linkStatus_->raise();
  return linkStatus_;
}

Status MeasuringWindow::StartCapture(const QString& path) {
  return capture_->Start(QFile::encodeName(path).toStdString());
}

void MeasuringWindow::StopCapture() {
  // The path is taken before Stop so the message can still name the file.
  const std::string path = capture_->Path();
  capture_->Stop();
  frame_.SetPaneText(pane::kMessage, QStringLiteral("Raw bytes captured in ") +
                                         QFile::decodeName(QByteArray::fromStdString(path)));
}

bool MeasuringWindow::Capturing() const { return capture_->Active(); }

void MeasuringWindow::CaptureFailed(const Status& failure) {
  const QString reason = QString::fromStdString(failure.reason());
  frame_.SetPaneText(pane::kMessage, QStringLiteral("Capture stopped: ") + reason);
  // Not inside the tick: a message box waits for the user.
  QMetaObject::invokeMethod(
      this,
      [this, reason] {
        dialogs_.Message(this, QStringLiteral("Capture stopped"),
                         reason + QStringLiteral("\nThe run goes on without the capture."));
      },
      Qt::QueuedConnection);
}

void MeasuringWindow::Print() {
  int pages = 0;
  form_->Handle([&] { pages = view_->OnPreparePrinting(); });
  // With no pages to print, no print dialog is shown.
  if (pages < 1) return;
  QPrinter& printer = frame_.Printer();
  if (!dialogs_.PrintDialog(this, printer, pages)) return;
  int from = printer.fromPage();
  int to = printer.toPage();
  // An unset or inverted range prints every page, and the end is clipped to the report: with 5
  // pages, 3..9 prints 3..5, and 0..0 prints 1..5.
  if (from < 1 || to < from) {
    from = 1;
    to = pages;
  }
  if (!PrintReport(*form_, *view_, printer, from, std::min(to, pages))) PrintFailed(printer);
}

void MeasuringWindow::PrintPreview() {
  // The callback prepares the report again each time the preview asks for it, and prints all
  // pages.
  dialogs_.PrintPreview(this, frame_.Printer(), [this](QPrinter& printer) {
    int pages = 0;
    form_->Handle([&] { pages = view_->OnPreparePrinting(); });
    if (pages >= 1) PrintReport(*form_, *view_, printer, 1, pages);
  });
}

void MeasuringWindow::PrintFailed(const QPrinter& printer) {
  // A print to a file names the file; otherwise the printer's name is used.
  const QString where =
      printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
  dialogs_.Message(this, QStringLiteral("Print Error!"),
                   QStringLiteral("The report could not be sent to %1.").arg(where));
}

void MeasuringWindow::closeEvent(QCloseEvent* event) {
  QMdiSubWindow::closeEvent(event);
  // Queued, so the frame closes after this close event has returned.
  if (event->isAccepted())
    QMetaObject::invokeMethod(&frame_, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace ql
