// quintaline: the desktop program.

#include <QApplication>

#include "app/dialogs.h"
#include "app/qarn_app.h"
#include "app/commands/toolbar_icons.h"
#include "qtsupport/numeric_locale.h"

int main(int argc, char* argv[]) {
  // The QApplication must exist before any widget, font or icon is made, so it is constructed
  // first.
  QApplication application(argc, argv);
  ql::UseClassicNumbers();
  QApplication::setApplicationName(QStringLiteral("Quintaline"));
  QApplication::setOrganizationName(QStringLiteral("Quintaline"));
  QApplication::setWindowIcon(ql::AppIcon());
  ql::QtDialogs dialogs;
  // Declared after dialogs, app is destroyed first, so dialogs exists for app's whole life.
  ql::CQarnApp app(dialogs);
  // A failed start ends the program with status 1 before the event loop runs.
  if (!app.InitInstance(QApplication::arguments())) return 1;
  return QApplication::exec();
}
