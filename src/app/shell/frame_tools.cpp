// The main frame's Tools: Journal..., Mark..., History..., Publish..., Serial
// Devices..., Link Status..., Capture Raw Bytes... and Limits.... The frame makes their windows and
// hands each what it looks at; they know neither the frame nor the
// measuring window.

#include <QAction>
#include <QFile>

#include "app/devices/link_status_window.h"
#include "app/devices/raw_capture.h"
#include "app/devices/serial_devices_dlg.h"
#include "app/dialogs/dialogs.h"
#include "app/history/history_window.h"
#include "app/journal/journal_dialog.h"
#include "app/limits/limits_dialog.h"
#include "app/measuring/measuring_window.h"
#include "app/publish/publish_dialog.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_publisher.h"
#include "journal/journal_db.h"
#include "link/link_port.h"
#include "run/ids.h"

namespace ql {

namespace {

constexpr const char* kCaptureFilter = "Raw Captures (*.qlcap)\n*.qlcap\nAll Files (*.*)\n*.*\n\n";

}  // namespace

SerialDevicesDlg* CMainFrame::SerialDevices() const { return serialDevices_; }

void CMainFrame::ShowSerialDevices() {
  if (!serialDevices_) {
    SerialDevicesDlg::Hooks hooks;
    hooks.roots = scanRoots_;
    hooks.portDevice = [this](const std::string& portName) {
      MeasuringWindow* window = ActiveMeasuringWindow();
      return window ? window->DevicePath(portName) : DefaultDevicePath(portName);
    };
    // Every measuring window keeps a copy of the settings: each stores it,
    // so that each uses the new device at its next Start.
    hooks.storePort = [this](const std::string& portName, const std::string& path, QString& where) {
      where = QFile::decodeName(QByteArray::fromStdString(settingsPath_));
      Status stored;
      for (MeasuringWindow* window : MeasuringWindows()) {
        where = window->SettingsPath();
        Status status = window->StorePortDevice(portName, path);
        if (stored.ok()) stored = std::move(status);
      }
      return stored;
    };
    serialDevices_ = new SerialDevicesDlg(std::move(hooks), this);
  }
  serialDevices_->show();
  serialDevices_->raise();
}

JournalDialog* CMainFrame::JournalOf(const MeasuringWindow& window) const {
  return window.findChild<JournalDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

// One per measuring window, a child of the window: it goes with it.
void CMainFrame::ShowJournal() {
  MeasuringWindow* window = ActiveMeasuringWindow();
  if (!window) return;
  JournalDialog* dialog = JournalOf(*window);
  if (!dialog) {
    JournalDialog::Target target;
    target.canLoad = [window] { return window->CanLoadLines(); };
    target.load = [this, window](ReadingList lines, std::int64_t run) {
      window->LoadLines(std::move(lines), run);
      RefreshCommandStates();
    };
    target.history = [this](std::int64_t run) { ShowHistoryOf(run); };
    const StatusOr<std::string> path = journal::DefaultJournalPath();
    if (!path.ok()) {
      dialogs_.Message(this, QFile::decodeName(QByteArray::fromStdString(path.status().reason())), {});
      return;
    }
    dialog = new JournalDialog(dialogs_, *path, std::move(target), window);
    // Whether a part may be loaded changes with the run.
    connect(window, &MeasuringWindow::ticked, dialog, [dialog] {
      if (dialog->isVisible()) dialog->UpdateButtons();
    });
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  dialog->Refresh();
}

// A window of the frame's for each run asked for: it outlives the
// measuring window and reads the journal on its own.
void CMainFrame::ShowHistory() {
  const MeasuringWindow* window = ActiveMeasuringWindow();
  ShowHistoryOf(window && window->Running() ? window->JournalRunId() : 0);
}

void CMainFrame::ShowHistoryOf(std::int64_t run) {
  const StatusOr<std::string> path = journal::DefaultJournalPath();
  if (!path.ok()) {
    dialogs_.Message(this, QFile::decodeName(QByteArray::fromStdString(path.status().reason())), {});
    return;
  }
  HistoryWindow* history = nullptr;
  for (HistoryWindow* open : findChildren<HistoryWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (run != 0 && open->RunId() == run) history = open;
  }
  if (!history) {
    history = new HistoryWindow(dialogs_, *path, run, this);
    // A run this program records is marked as Tools > Mark... marks it.
    history->SetMarkQueue([this](const journal::MarkRequest& request) {
      for (const MeasuringWindow* measuring : MeasuringWindows()) {
        if (measuring->Running() && measuring->JournalRunId() == request.run_id) {
          QueueMark(request);
          return true;
        }
      }
      return false;
    });
  }
  history->show();
  history->raise();
  history->activateWindow();
}

PublishDialog* CMainFrame::Publish() const { return publish_; }

// One for the frame: the settings file is the program's, whichever window
// is in front; the default topic is that of the front window's port.
void CMainFrame::ShowPublish() {
  PublishDialog* dialog = publish_;
  if (dialog == nullptr) {
    dialog = new PublishDialog(
        dialogs_, settingsPath_,
        [this] {
          MeasuringWindow* window = ActiveMeasuringWindow();
          return PublishPlaceOf(window ? PortNameOfNumber(window->View().Link().Port())
                                       : std::string());
        },
        this);
    publish_ = dialog;
  } else if (!dialog->isVisible()) {
    dialog->Load();
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

LimitsDialog* CMainFrame::LimitsEditor() const { return limitsDialog_; }

// One for the frame: the limits are the program's, in force in every window.
void CMainFrame::ShowLimits() {
  LimitsDialog* dialog = limitsDialog_;
  if (dialog == nullptr) {
    dialog = new LimitsDialog(
        settingsPath_, [this](const limits::LimitSettings& settings) { ApplyLimits(settings); },
        this);
    limitsDialog_ = dialog;
  } else if (!dialog->isVisible()) {
    dialog->Load();
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

void CMainFrame::ApplyLimits(const limits::LimitSettings& settings) {
  limits_ = settings;
  for (MeasuringWindow* window : MeasuringWindows()) window->SetLimits(settings);
}

void CMainFrame::MarkRun() {
  MeasuringWindow* window = ActiveMeasuringWindow();
  if (!window || !window->Running()) return;
  // The moment marked is the one the user chose Mark at, not the end of
  // typing.
  const WallTime at = SystemWallClock().Now();
  const std::optional<QString> text = AskMarkText(dialogs_, this);
  if (!text) return;
  QueueMark({window->JournalRunId(), at, text->toStdString()});
}

void CMainFrame::QueueMark(journal::MarkRequest request) {
  if (!marks_ || request.run_id == 0) {
    SetPaneText(pane::kMessage, QStringLiteral("Mark not added: the run is not in the journal."));
    return;
  }
  // Written on the queue's own thread; ShowJournalNews() tells how it went.
  if (!marks_->Add(std::move(request)))
    SetPaneText(pane::kMessage,
                QStringLiteral("Mark not added: too many marks wait for the journal."));
}

LinkStatusWindow* CMainFrame::LinkStatusOf(MeasuringWindow& window) const {
  for (LinkStatusWindow* status :
       findChildren<LinkStatusWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (&status->Link() == &window.View().Link()) return status;
  }
  return nullptr;
}

// One per measuring window, a child of the frame; the window deletes it
// before its link goes.
void CMainFrame::ShowLinkStatus() {
  MeasuringWindow* window = ActiveMeasuringWindow();
  if (!window) return;
  LinkStatusWindow* status = LinkStatusOf(*window);
  if (!status) {
    status = new LinkStatusWindow(
        window->View().Link(),
        [window](const std::string& portName) { return window->DevicePath(portName); },
        [window] { return window->Running(); },
        [this] { return publisher_ ? publisher_->Status() : publish::PublisherStatus{}; }, this);
    connect(window, &MeasuringWindow::ticked, status, &LinkStatusWindow::Update);
    window->AddViewWatcher(status);
  }
  status->show();
  status->raise();
}

RawCapture* CMainFrame::CaptureOf(const MeasuringWindow& window) const {
  return window.findChild<RawCapture*>(QString(), Qt::FindDirectChildrenOnly);
}

bool CMainFrame::Capturing() const {
  const MeasuringWindow* window = ActiveMeasuringWindow();
  const RawCapture* capture = window ? CaptureOf(*window) : nullptr;
  return capture != nullptr && capture->Active();
}

void CMainFrame::ToggleCapture() {
  MeasuringWindow* window = ActiveMeasuringWindow();
  if (!window) return;
  RawCapture* capture = CaptureOf(*window);
  if (capture && capture->Active()) {
    const std::string path = capture->Path();
    capture->Stop();
    CaptureEnded(path);
  } else if (window->Running()) {
    FileDialogOptions options;
    options.filter = kCaptureFilter;
    options.defaultExtension = "qlcap";
    options.overwritePrompt = true;
    options.title = "Capture Raw Bytes";
    options.initialPath = DatedFilePath(capturePath_, "capture", "qlcap");
    if (const std::optional<QString> path = dialogs_.SaveFile(this, options)) {
      capturePath_ = QFile::encodeName(*path).toStdString();
      // A child of the window that taps its view, gone before the view.
      if (!capture) {
        capture = new RawCapture(window->View(), window);
        window->AddViewWatcher(capture);
      }
      if (const Status status = capture->Start(QFile::encodeName(*path).toStdString());
          !status.ok()) {
        dialogs_.Message(this, QStringLiteral("Capture not started"),
                         QString::fromStdString(status.reason()));
      } else {
        SetPaneText(pane::kMessage, QStringLiteral("Capturing raw bytes in ") + *path);
      }
    }
  }
}

void CMainFrame::CaptureEnded(const std::string& path) {
  SetPaneText(pane::kMessage, QStringLiteral("Raw bytes captured in ") +
                                  QFile::decodeName(QByteArray::fromStdString(path)));
}

void CMainFrame::CaptureFailed(MeasuringWindow& window, const Status& failure) {
  const QString reason = QString::fromStdString(failure.reason());
  SetPaneText(pane::kMessage, QStringLiteral("Capture stopped: ") + reason);
  // Not inside the tick: a message box waits for the user.
  QMetaObject::invokeMethod(
      &window,
      [this, &window, reason] {
        dialogs_.Message(&window, QStringLiteral("Capture stopped"),
                         reason + QStringLiteral("\nThe run goes on without the capture."));
      },
      Qt::QueuedConnection);
}

}  // namespace ql
