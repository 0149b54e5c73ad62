/*
 * Starts the program: sets the dialog colours, finds the settings file, builds the main frame with
 * one measuring window, shows it, and then routes stop signals to the frame's quit without asking.
 * Any failure before the frame is shown makes InitInstance return false with no frame left.
 */
#include "app/shell/qarn_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPalette>

#include "app/measuring/measuring_window.h"
#include "app/shell/main_frame.h"
#include "app/shell/stop_signals.h"
#include "qtsupport/settings_store.h"
#include "run/ids.h"

namespace ql {
namespace {

// Dialogs and message boxes: black text on white.
void SetDialogColours() {
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Window, Qt::white);
  // Disabled texts keep the style's colour.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, Qt::black);
  }
  for (const char* type : {"QDialog", "QMessageBox"}) QApplication::setPalette(palette, type);
}

}  // namespace

CQarnApp::CQarnApp(Dialogs& dialogs) : m_dialogs(dialogs) {}

// The stop signals are torn down first because their callback calls into the frame through a raw
// pointer.
CQarnApp::~CQarnApp() { m_stopSignals.reset(); }

bool CQarnApp::InitInstance(const QStringList& arguments) {
  // Parsed like any program's command line; nothing from it is used.
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("ignored"));
  parser.parse(arguments);

  SetDialogColours();
  const StatusOr<std::string> settings = SettingsPath();
  if (!settings.ok()) {
    m_dialogs.Message(nullptr, QFile::decodeName(QByteArray::fromStdString(settings.status().reason())), {});
    return false;
  }
  m_pMainWnd = std::make_unique<CMainFrame>(m_dialogs, *settings);
  // Without a first measuring window the frame is dropped, so no empty frame stays behind.
  if (!m_pMainWnd->NewMeasuringWindow()) {
    m_pMainWnd.reset();
    return false;
  }
  m_pMainWnd->show();
  m_stopSignals = std::make_unique<StopSignals>([frame = m_pMainWnd.get()] { frame->QuitWithoutAsking(); });
  return true;
}

}  // namespace ql
