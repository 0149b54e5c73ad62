// The dialogs of the journal and of CSV export: the question before a run is
// deleted, the choices a CSV file is written with, and a line of text (a
// mark's).

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/dialogs/dialog_frame.h"
#include "app/dialogs/dialogs.h"

namespace ql {

// No is the default button, so pressing Enter answers No. Any result other than Yes gives false.
bool QtDialogs::Confirm(QWidget* parent, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quintaline"), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  UseDialogFrame(box);
  box.setDefaultButton(QMessageBox::No);
  if (!detail.isEmpty()) box.setInformativeText(detail);
  return box.exec() == QMessageBox::Yes;
}

// Builds a throwaway dialog whose two check boxes are seeded from choice. choice is written only
// on OK, so a Cancel keeps the previous answers for next time.
bool QtDialogs::CsvOptions(QWidget* parent, const QString& subject, CsvExportChoice& choice) {
  QDialog dialog(parent);
  UseDialogFrame(dialog);
  dialog.setWindowTitle(QStringLiteral("Export CSV"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* what = new QLabel(subject, &dialog);
  what->setObjectName(QStringLiteral("csvSubject"));
  // Plain text, so a subject containing '<' is shown literally and never read as rich text.
  what->setTextFormat(Qt::PlainText);
  layout->addWidget(what);
  const QLocale locale = QLocale::system();
  // The label shows 1.5 as the system locale writes it, for example "1,5" where the locale uses a
  // decimal comma, so the user sees which separator they would get.
  auto* localeNumbers = new QCheckBox(
      QStringLiteral("Numbers as this computer's locale writes them (%1), ';' between fields")
          .arg(locale.toString(1.5, 'f', 1)),
      &dialog);
  localeNumbers->setObjectName(QStringLiteral("localeNumbers"));
  localeNumbers->setChecked(choice.localeNumbers);
  auto* bom = new QCheckBox(QStringLiteral("Start with a byte order mark (for spreadsheets that "
                                           "need it to read UTF-8)"),
                            &dialog);
  bom->setObjectName(QStringLiteral("bom"));
  bom->setChecked(choice.bom);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(localeNumbers);
  layout->addWidget(bom);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  choice.localeNumbers = localeNumbers->isChecked();
  choice.bom = bom->isChecked();
  return true;
}

// Every window asks for a mark through this, so the title and prompt stay the same everywhere.
std::optional<QString> AskMarkText(Dialogs& dialogs, QWidget* parent) {
  return dialogs.AskText(parent, QStringLiteral("Mark"), QStringLiteral("What happened now:"));
}

std::optional<QString> QtDialogs::AskText(QWidget* parent, const QString& title,
                                          const QString& label) {
  QInputDialog dialog(parent);
  UseDialogFrame(dialog);
  dialog.setWindowTitle(title);
  dialog.setLabelText(label);
  dialog.setInputMode(QInputDialog::TextInput);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The text is returned as typed, possibly empty; only a cancel gives nullopt.
  return dialog.textValue();
}

}  // namespace ql
