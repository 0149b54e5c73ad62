/*
 * Splits a CSV export into two steps that the caller runs around its own formatting. AskCsvTarget
 * collects the options and a file path. The caller then builds the text and passes it to
 * WriteCsvFile. Both talk to the user only through the Dialogs interface.
 */
#include "app/dialogs/csv_save.h"

#include <QByteArray>
#include <QFile>

#include "qtsupport/numeric_locale.h"
#include "qtsupport/whole_file.h"

namespace ql {

std::optional<CsvTarget> AskCsvTarget(Dialogs& dialogs, QWidget* parent, const QString& subject,
                                      CsvExportChoice& choice, std::string& lastPath) {
  if (!dialogs.CsvOptions(parent, subject, choice)) return std::nullopt;
  FileDialogOptions options;
  options.title = "Export CSV";
  options.filter = "CSV Files (*.csv)\n*.csv\n\n";
  options.defaultExtension = "csv";
  options.initialPath = DatedFilePath(lastPath, "readings", "csv");
  options.overwritePrompt = true;
  const std::optional<QString> path = dialogs.SaveFile(parent, options);
  if (!path) return std::nullopt;
  // The path is stored in the file system's encoding, the form that DatedFilePath decodes on the
  // next export.
  lastPath = QFile::encodeName(*path).toStdString();
  CsvTarget target{*path, choice.localeNumbers ? UserLocaleCsvChoices(choice.bom) : CsvChoices{}};
  // Set after either branch, so the default-constructed choices also follow the user's byte order
  // mark answer.
  target.choices.bom = choice.bom;
  return target;
}

void WriteCsvFile(Dialogs& dialogs, QWidget* parent, const QString& path, const std::string& csv) {
  const QByteArray bytes(csv.data(), static_cast<qsizetype>(csv.size()));
  if (const Status status = WriteWholeFile(path, bytes); !status.ok()) {
    dialogs.Message(parent, QString::fromLatin1(kCsvExportErrorText),
                    QString::fromStdString(status.reason()));
  }
}

}  // namespace ql
