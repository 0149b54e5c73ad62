// quintaline: the desktop program.

#include <QApplication>

#include "app/commands/toolbar_icons.h"
#include "app/dialogs/dialogs.h"
#include "app/shell/qarn_app.h"
#include "qtsupport/numeric_locale.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  ql::UseClassicNumbers();
  QApplication::setApplicationName(QStringLiteral("Quintaline"));
  QApplication::setOrganizationName(QStringLiteral("Quintaline"));
  QApplication::setWindowIcon(ql::AppIcon());
  ql::QtDialogs dialogs;
  // The dialogs object is declared first, so it outlives the app that holds it.
  ql::CQarnApp app(dialogs);
  // When InitInstance fails, the program exits with 1 before the event loop starts.
  if (!app.InitInstance(QApplication::arguments())) return 1;
  return QApplication::exec();
}
