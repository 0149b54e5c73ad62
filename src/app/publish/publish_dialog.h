#pragma once
// Tools > Publish...: section "Publish" of the settings file, key by key,
// as the user edits it. OK checks the keys as a publisher would and, when
// one is wrong, says which and why and stays open; else it stores them all.
// The password never passes through it: only the path of the file that
// holds it. What is stored is used from the next Start. Try connects to
// the broker as shown, off the GUI thread, and says whether it took the
// connection and the login.

#include <QDialog>

#include <functional>
#include <map>
#include <string>

#include "base/work_queue.h"
#include "publish/publish_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ql {

class Dialogs;

class PublishDialog : public QDialog {
  Q_OBJECT
 public:
  // Where the defaults come from now: this machine and the front window's
  // port.
  using Place = std::function<publish::PublishPlace()>;

  // `dialogs` must outlive the dialog; the settings are those of the file
  // `settingsPath`.
  PublishDialog(Dialogs& dialogs, std::string settingsPath, Place place, QWidget* parent);

  // Shows the stored settings, read from the file now, and the defaults
  // an empty Topic stands for.
  void Load();
  // OK: checks, then stores and closes, or says what is wrong.
  void accept() override;

  // The line edit of a text key ("Url", "Topic", "User", "PasswordFile",
  // "ClientId", "CaFile"); nullptr for another key.
  QLineEdit* Edit(const std::string& key) const;
  QComboBox* Qos() const { return qos_; }
  QCheckBox* Discovery() const { return discovery_; }
  QPushButton* BrowsePasswordFile() const { return browsePassword_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* TryButton() const { return try_; }
  // Why the last OK did not store the settings, or what Try found.
  QLabel* MessageLine() const { return message_; }

 private:
  publish::PublishSettings Shown() const;
  // Puts a file's path, chosen in the file dialog, into `edit`.
  void Browse(QLineEdit* edit, const char* title);
  void Try();
  void Tried(const publish::PublishTarget& target, const Status& result);

  Dialogs& dialogs_;
  std::string settingsPath_;
  Place place_;
  std::map<std::string, QLineEdit*> edits_;
  QComboBox* qos_ = nullptr;
  QCheckBox* discovery_ = nullptr;
  QPushButton* browsePassword_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* try_ = nullptr;
  QLabel* message_ = nullptr;
  // Last: it ends, finishing a Try under way, before the widgets go.
  WorkQueue<publish::PublishTarget> tries_;
};

}  // namespace ql
