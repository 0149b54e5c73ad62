#pragma once
// Writing a CSV file from the desktop program: the CSV choices, then the
// save dialog, then the file written whole; a failure is told in a message
// box.

#include <QString>

#include <optional>
#include <string>

#include "app/dialogs/dialogs.h"
#include "files/csv_text.h"

class QWidget;

namespace ql {

// The message box of a CSV file that could not be written.
inline constexpr char kCsvExportErrorText[] = "CSV Export Error!";

struct CsvTarget {
  QString path;
  CsvChoices choices;
};

// Asks for the choices for `subject` (shown as `choice` holds them, which
// keeps the answer) and then for the file (a dated name in the folder of
// `lastPath`, which keeps the answer). nullopt when the user cancelled
// either.
std::optional<CsvTarget> AskCsvTarget(Dialogs& dialogs, QWidget* parent, const QString& subject,
                                      CsvExportChoice& choice, std::string& lastPath);

// Writes `csv` to `path` all or nothing; when it could not, the user is
// told why.
void WriteCsvFile(Dialogs& dialogs, QWidget* parent, const QString& path, const std::string& csv);

}  // namespace ql
