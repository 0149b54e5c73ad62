/*
 * Finds the help page by trying three directories in turn, and makes a file URL for it that can
 * point at an anchor.
 */
#include "app/shell/help.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ql {

QString HelpFilePath() {
  const QString name = QString::fromLatin1(kHelpFileName);
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QStringList places{programDir.path(),
                           programDir.filePath(QStringLiteral(QUINTALINE_INSTALLED_HELP_DIR)),
                           QStringLiteral(QUINTALINE_HELP_DIR)};
  for (const QString& place : places) {
    const QString path = QDir(place).filePath(name);
    // The first place that has the file wins; making the path absolute turns a relative directory
    // into a full path.
    if (QFileInfo::exists(path)) return QFileInfo(path).absoluteFilePath();
  }
  // An empty path makes OpenHelp tell the user that help is unavailable.
  return {};
}

QUrl HelpUrl(const QString& path, const QString& topic) {
  QUrl url = QUrl::fromLocalFile(path);
  if (!topic.isEmpty()) url.setFragment(topic);
  return url;
}

}  // namespace ql
