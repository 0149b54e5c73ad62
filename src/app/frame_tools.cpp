// The main frame's Tools: Journal... and Link Status... (the measuring
// window shows them), Serial Devices... and Capture Raw Bytes....

#include <QAction>
#include <QFile>

#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/measuring_window.h"
#include "app/serial_devices_dlg.h"
#include "run/ids.h"

namespace ql {

namespace {

// Name/pattern pairs ended by an empty name, in the form NameFilters reads: raw captures first,
// then all files.
constexpr const char* kCaptureFilter = "Raw Captures (*.qlcap)\n*.qlcap\nAll Files (*.*)\n*.*\n\n";

}  // namespace

// Null until the Serial Devices window is shown for the first time.
SerialDevicesDlg* CMainFrame::SerialDevices() const { return serialDevices_; }

void CMainFrame::ShowSerialDevices() {
  // Created once with the frame as parent and then reused; later calls only show and raise it.
  if (!serialDevices_) {
    SerialDevicesDlg::Hooks hooks;
    hooks.roots = scanRoots_;
    hooks.portDevice = [this](const std::string& portName) {
      MeasuringWindow* window = ActiveMeasuringWindow();
      // Without an active measuring window, the default device for the port name is shown.
      return window ? window->DevicePath(portName) : DefaultDevicePath(portName);
    };
    // Every measuring window keeps a copy of the settings: each stores it,
    // so that each uses the new device at its next Start.
    hooks.storePort = [this](const std::string& portName, const std::string& path, QString& where) {
      where = settingsPath_;
      bool stored = true;
      for (MeasuringWindow* window : MeasuringWindows()) {
        where = window->SettingsPath();
        // The store runs before the && so every window is written even after one fails; the result
        // is true only if all succeeded.
        stored = window->StorePortDevice(portName, path) && stored;
      }
      return stored;
    };
    serialDevices_ = new SerialDevicesDlg(std::move(hooks), this);
  }
  serialDevices_->show();
  serialDevices_->raise();
}

void CMainFrame::ShowJournal() {
  if (MeasuringWindow* window = ActiveMeasuringWindow()) window->ShowJournal();
}

void CMainFrame::ShowLinkStatus() {
  if (MeasuringWindow* window = ActiveMeasuringWindow()) window->ShowLinkStatus();
}

bool CMainFrame::Capturing() const {
  const MeasuringWindow* window = ActiveMeasuringWindow();
  return window != nullptr && window->Capturing();
}

void CMainFrame::ToggleCapture() {
  MeasuringWindow* window = ActiveMeasuringWindow();
  if (!window) return;
  if (window->Capturing()) {
    window->StopCapture();
  } else if (window->View().OnUpdateRunning()) {
    FileDialogOptions options;
    options.filter = kCaptureFilter;
    options.defaultExtension = "qlcap";
    options.overwritePrompt = true;
    if (const std::optional<QString> path = dialogs_.SaveFile(this, options)) {
      if (const Status status = window->StartCapture(*path); !status.ok()) {
        dialogs_.Message(this, QStringLiteral("Capture not started"),
                         QString::fromStdString(status.reason()));
      } else {
        // On success, the message pane shows the capture's path.
        SetPaneText(pane::kMessage, QStringLiteral("Capturing raw bytes in ") + *path);
      }
    }
  }
}

}  // namespace ql
