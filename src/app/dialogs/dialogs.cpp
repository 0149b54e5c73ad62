/*
 * Runs each Dialogs request on a Qt dialog that is created on the stack and executed modally. The
 * result becomes the interface's return: nullopt or false on cancel, the chosen value otherwise.
 * Every dialog except the print preview gets the shared frame from UseDialogFrame. The port, page
 * setup and About requests use the program's own dialog classes. Both file dialogs go through
 * Prepare, which turns the filter text into Qt name filters and the remembered path into the
 * initial selection.
 */
#include "app/dialogs/dialogs.h"

#include <algorithm>

#include <QDesktopServices>
#include <QFile>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>

#include "app/dialogs/about_box.h"
#include "app/dialogs/com_port_dlg.h"
#include "app/dialogs/dialog_frame.h"
#include "app/dialogs/page_setup_dlg.h"
#include "qtsupport/text_edge.h"

namespace ql {

QStringList NameFilters(const std::string& filter) {
  const QStringList parts = FromLatin1(filter).split(QLatin1Char('\n'));
  QStringList filters;
  // Takes entries in name/pattern pairs; the i + 1 test drops a lone trailing entry. Example: "CSV
  // Files (*.csv)\n*.csv\n\n" splits into "CSV Files (*.csv)", "*.csv", "", "". The first pair is
  // kept, and the second has an empty name and ends the loop.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& name = parts[i];
    if (name.isEmpty()) break;
    const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    // A name already containing '(' is used unchanged; otherwise "Text" with "*.txt;*.log" becomes
    // "Text (*.txt *.log)".
    filters << (name.contains(QLatin1Char('('))
                    ? name
                    : name + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters;
}

namespace {

// Room beside a message box's title for the title bar's buttons, and beside
// its texts for the icon and the margins.
constexpr int kTitleBarButtons = 140;
constexpr int kIconAndMargins = 90;
constexpr int kWidestMessageBox = 900;

// Makes the box wide enough for its whole title and for the detail line
// unbroken (a path wrapped inside its words cannot be read), up to a width
// that still fits a small screen.
void FitMessageWidth(QMessageBox& box, const QString& detail) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  // Without a grid layout nothing is added, and the box keeps its own width.
  if (!grid) return;
  const QFontMetrics metrics(box.font());
  // Takes the larger of the title plus room for the title bar buttons and the detail plus room for
  // the icon and margins. A detail 1000 pixels wide asks for 1090, which is then capped at 900.
  const int wanted = std::max(metrics.horizontalAdvance(box.windowTitle()) + kTitleBarButtons,
                              metrics.horizontalAdvance(detail) + kIconAndMargins);
  // A zero-height spacer in a new bottom row spanning every column forces the grid's minimum width
  // without adding height.
  grid->addItem(new QSpacerItem(std::min(wanted, kWidestMessageBox), 0, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

void QtDialogs::Message(QWidget* parent, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Quintaline"), text, QMessageBox::Ok,
                  parent);
  UseDialogFrame(box);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  // Called even with an empty detail, so the title alone can still widen the box.
  FitMessageWidth(box, detail);
  box.exec();
}

namespace {

// Configures the dialog parts both file dialogs share.
void Prepare(QFileDialog& dialog, const FileDialogOptions& options) {
  dialog.setNameFilters(NameFilters(options.filter));
  dialog.setDefaultSuffix(FromLatin1(options.defaultExtension));
  if (!options.title.empty()) dialog.setWindowTitle(QString::fromStdString(options.title));
  // The remembered path comes back in the file system's encoding.
  if (!options.initialPath.empty()) {
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(options.initialPath)));
  }
}

std::optional<QString> Chosen(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  // An empty selection is reported as nullopt, the same as a cancel.
  if (files.isEmpty()) return std::nullopt;
  return files.front();
}

}  // namespace

std::string DatedFilePath(const std::string& lastPath, const char* stem, const char* extension) {
  // With no remembered path, the process's current directory is used; otherwise only the folder of
  // the remembered file is kept and its name is dropped.
  const QString folder =
      lastPath.empty() ? QDir::currentPath()
                       : QFileInfo(QFile::decodeName(QByteArray::fromStdString(lastPath))).path();
  // The name is the stem, a hyphen, the local time as yyyy-MM-dd_HH-mm-ss, a dot and the
  // extension. Two calls within the same second suggest the same name.
  const QString name = QStringLiteral("%1-%2.%3")
                           .arg(QString::fromLatin1(stem),
                                QDateTime::currentDateTime().toString(
                                    QStringLiteral("yyyy-MM-dd_HH-mm-ss")),
                                QString::fromLatin1(extension));
  return QFile::encodeName(QDir(folder).filePath(name)).toStdString();
}

std::optional<QString> QtDialogs::OpenFile(QWidget* parent, const FileDialogOptions& options) {
  QFileDialog dialog(parent);
  UseDialogFrame(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // With ExistingFile, only a file that already exists can be accepted.
  dialog.setFileMode(QFileDialog::ExistingFile);
  Prepare(dialog, options);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return Chosen(dialog);
}

std::optional<QString> QtDialogs::SaveFile(QWidget* parent, const FileDialogOptions& options) {
  QFileDialog dialog(parent);
  UseDialogFrame(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Qt's own overwrite question is switched off unless the caller asked for it.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
  Prepare(dialog, options);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return Chosen(dialog);
}

bool QtDialogs::PortDialog(QWidget* parent, int& selPort, const QStringList& devices) {
  CComPortDlg dialog(devices, parent);
  // The port is copied in before exec so that OnInitDialog checks it. It is copied back only on
  // OK, so clicks made before a Cancel leave selPort as it was.
  dialog.m_nSelPort = selPort;
  if (dialog.exec() != QDialog::Accepted) return false;
  selPort = dialog.m_nSelPort;
  return true;
}

bool QtDialogs::PrintDialog(QWidget* parent, QPrinter& printer, int pageCount) {
  QPrintDialog dialog(&printer, parent);
  UseDialogFrame(dialog);
  // Pages are numbered from 1; setFromTo preselects the whole job as the range.
  dialog.setMinMax(1, pageCount);
  dialog.setFromTo(1, pageCount);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::PrintPreview(QWidget* parent, QPrinter& printer,
                             const std::function<void(QPrinter&)>& paint) {
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Quintaline - Print Preview"));
  // paint is captured by reference, which holds because the dialog runs and is destroyed before
  // this function returns.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&paint](QPrinter* target) { paint(*target); });
  dialog.resize(760, 640);
  dialog.exec();
}

void QtDialogs::PageSetup(QWidget* parent, QPrinter& printer) {
  // Qt's dialog knows the system's print queues only; without one the
  // printer writes PDF and gets our own.
  if (printer.outputFormat() != QPrinter::NativeFormat) {
    // This dialog sets its choices on the printer itself, in its accept().
    CPageSetupDlg dialog(printer, parent);
    dialog.exec();
    return;
  }
  QPageSetupDialog dialog(&printer, parent);
  UseDialogFrame(dialog);
  dialog.exec();
}

void QtDialogs::About(QWidget* parent) {
  CAboutBox box(parent);
  box.exec();
}

// Returns what QDesktopServices reports; no message is shown here when no viewer takes the URL.
bool QtDialogs::OpenHelp(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace ql
