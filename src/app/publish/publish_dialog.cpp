/*
 * Tools > Publish edits the [Publish] section through a table that pairs each text key with a
 * PublishSettings member, so Load and Shown copy text each way with one loop. The constructor
 * builds one line edit per key, adds Browse buttons for the two file keys, a Qos combo after
 * ClientId and a Discovery box. OK parses what is shown with ParsePublishTarget before writing
 * anything. Try parses the same way and pushes the target to a work queue whose worker probes the
 * broker and posts the result back to Tried on the GUI thread.
 */
#include "app/publish/publish_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <utility>
#include <vector>

#include "app/dialogs/dialog_frame.h"
#include "app/dialogs/dialogs.h"
#include "publish/connection_probe.h"
#include "publish/topics.h"
#include "qtsupport/settings_store.h"
#include "qtsupport/text_edge.h"

namespace ql {

namespace {

// The filter of the file dialog that Browse opens.
constexpr const char* kAnyFile = "All Files (*)\n*\n\n";
// How long Try waits for the broker's answer.
constexpr std::chrono::seconds kTryLimit{5};

// The member pointer lets one entry serve both directions: reading stored.*member into the edit
// and writing the edit back into settings.*member.
struct TextKey {
  const char* key;
  std::string publish::PublishSettings::*member;
  const char* hint;  // the placeholder of an empty field
};

// The text keys in the order shown; the labels are the keys themselves,
// which is how a refusal names them.
constexpr TextKey kTextKeys[] = {
    {"Url", &publish::PublishSettings::url, "mqtt://host:port or mqtts://host:port; empty: off"},
    {"Topic", &publish::PublishSettings::topic, ""},
    {"User", &publish::PublishSettings::user, "none"},
    {"PasswordFile", &publish::PublishSettings::password_file,
     "a file only you may read, holding the password"},
    {"ClientId", &publish::PublishSettings::client_id, "one per machine and port"},
    {"CaFile", &publish::PublishSettings::ca_file, "the system's CA store"},
};

// `value` is what the settings file holds; `text` is what the combo shows for it.
constexpr struct {
  const char* value;
  const char* text;
} kQosLevels[] = {
    {"0", "0: at most once (nothing sent again after an outage)"},
    {"1", "1: at least once (what the broker missed is sent again)"},
};

}  // namespace

PublishDialog::PublishDialog(Dialogs& dialogs, std::string settingsPath, Place place,
                             QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      settingsPath_(std::move(settingsPath)),
      place_(std::move(place)),
      tries_(1, std::chrono::hours(1),
             [this](std::vector<publish::PublishTarget>& batch, bool) {
               // Runs on the queue's worker, not the GUI thread; each target is probed with the 5
               // s limit, and the result is posted queued, because the widgets Tried touches may
               // only be used on the GUI thread.
               for (const publish::PublishTarget& target : batch) {
                 Status result = publish::ProbeBroker(
                     target, std::chrono::duration_cast<std::chrono::milliseconds>(kTryLimit));
                 QMetaObject::invokeMethod(
                     this, [this, target, result] { Tried(target, result); },
                     Qt::QueuedConnection);
               }
             }) {
  UseDialogFrame(*this);
  setObjectName(QStringLiteral("publish"));
  setWindowTitle(QStringLiteral("Publish"));

  auto* form = new QFormLayout;
  for (const TextKey& text : kTextKeys) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("publish_") + QString::fromLatin1(text.key));
    edit->setPlaceholderText(QString::fromLatin1(text.hint));
    // Wide enough for about 48 'x' characters, so typical URLs and paths fit.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    // Keyed by the key's name; Edit, Load and Shown all look edits up this way.
    edits_[text.key] = edit;
    QWidget* field = edit;
    // PasswordFile and CaFile get a row widget holding the edit and a Browse button; the edit
    // takes the spare width.
    if (text.member == &publish::PublishSettings::password_file ||
        text.member == &publish::PublishSettings::ca_file) {
      const bool password = text.member == &publish::PublishSettings::password_file;
      auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
      connect(browse, &QPushButton::clicked, this, [this, edit, password] {
        Browse(edit, password ? "Password File" : "CA File");
      });
      // Only the password file's Browse button is kept, for BrowsePasswordFile.
      if (password) browsePassword_ = browse;
      field = new QWidget(this);
      auto* row = new QHBoxLayout(field);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(edit, 1);
      row->addWidget(browse);
    }
    form->addRow(QString::fromLatin1(text.key) + QLatin1Char(':'), field);
    // The Qos row goes right after ClientId instead of at the end of the form.
    if (text.member == &publish::PublishSettings::client_id) {
      qos_ = new QComboBox(this);
      qos_->setObjectName(QStringLiteral("publish_Qos"));
      form->addRow(QStringLiteral("Qos:"), qos_);
    }
  }
  discovery_ = new QCheckBox(QStringLiteral("Announce the meter to Home Assistant"), this);
  discovery_->setObjectName(QStringLiteral("publish_Discovery"));
  form->addRow(QStringLiteral("Discovery:"), discovery_);

  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("publish_message"));
  message_->setWordWrap(true);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* note = new QLabel(
      QStringLiteral("The password is never stored here, only the file that holds it. "
                     "The settings apply from the next Start."),
      this);
  note->setWordWrap(true);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = box->button(QDialogButtonBox::Ok);
  try_ = box->addButton(QStringLiteral("&Try"), QDialogButtonBox::ActionRole);
  try_->setToolTip(QStringLiteral("Connect to the broker as shown, and log in"));
  connect(try_, &QPushButton::clicked, this, &PublishDialog::Try);
  // Goes to this class's accept override, which closes only when the settings were checked and
  // stored.
  connect(box, &QDialogButtonBox::accepted, this, &PublishDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(message_);
  layout->addWidget(box);
  Load();
  // Started only after every widget Tried touches exists and the fields have been filled.
  tries_.Start();
}

QLineEdit* PublishDialog::Edit(const std::string& key) const {
  const auto it = edits_.find(key);
  return it == edits_.end() ? nullptr : it->second;
}

void PublishDialog::Load() {
  SettingsStore store(settingsPath_);
  const publish::PublishSettings stored = publish::ReadPublishSettings(store);
  // at() cannot throw here: the constructor inserted an edit for each key of kTextKeys.
  for (const TextKey& text : kTextKeys) edits_.at(text.key)->setText(FromLatin1(stored.*text.member));
  const publish::PublishPlace place = place_();
  // place_ is called on each Load, so the Topic placeholder shows the default for the current host
  // and port.
  edits_.at("Topic")->setPlaceholderText(
      QString::fromStdString(publish::DefaultTopic(place.hostname, place.port_name)));
  // Cleared first, so a second Load does not repeat the levels.
  qos_->clear();
  for (const auto& level : kQosLevels) {
    qos_->addItem(QString::fromLatin1(level.text), QString::fromLatin1(level.value));
  }
  int shown = qos_->findData(FromLatin1(stored.qos));
  // For example, a stored "2" matches no level, so it is appended as its own item and shown; Shown
  // then returns "2", and OK's parse reports it.
  if (shown < 0) {
    // A value written by hand stays in view, for OK to say what is wrong.
    qos_->addItem(FromLatin1(stored.qos), FromLatin1(stored.qos));
    shown = qos_->count() - 1;
  }
  qos_->setCurrentIndex(shown);
  // Only "1" checks the box; any other stored value shows unchecked and is written back as "0".
  discovery_->setChecked(stored.discovery == "1");
  message_->clear();
}

publish::PublishSettings PublishDialog::Shown() const {
  publish::PublishSettings settings;
  for (const TextKey& text : kTextKeys) {
    settings.*text.member = ToLatin1(edits_.at(text.key)->text().trimmed());
  }
  settings.qos = ToLatin1(qos_->currentData().toString());
  settings.discovery = discovery_->isChecked() ? "1" : "0";
  return settings;
}

void PublishDialog::accept() {
  const publish::PublishSettings settings = Shown();
  const StatusOr<std::optional<publish::PublishTarget>> target =
      publish::ParsePublishTarget(settings, place_());
  if (!target.ok()) {
    message_->setText(QString::fromStdString(target.status().reason()));
    return;
  }
  SettingsStore store(settingsPath_);
  if (const Status stored = publish::WritePublishSettings(store, settings); !stored.ok()) {
    message_->setText(QStringLiteral("Not saved: ") + QString::fromStdString(stored.reason()));
    return;
  }
  message_->clear();
  QDialog::accept();
}

void PublishDialog::Try() {
  const StatusOr<std::optional<publish::PublishTarget>> target =
      publish::ParsePublishTarget(Shown(), place_());
  if (!target.ok()) {
    message_->setText(QString::fromStdString(target.status().reason()));
  } else if (!target->has_value()) {
    message_->setText(QStringLiteral("Url is empty: publishing is off."));
  } else {
    // A copy, so it can be moved into the queue.
    publish::PublishTarget shown = **target;
    message_->setText(
        QStringLiteral("Trying %1:%2 ...").arg(QString::fromStdString(shown.host)).arg(shown.port));
    // Try stays disabled until Tried re-enables it, so the button starts only one probe at a time.
    try_->setEnabled(false);
    tries_.Push(std::move(shown));
  }
}

void PublishDialog::Tried(const publish::PublishTarget& target, const Status& result) {
  try_->setEnabled(true);
  if (!result.ok()) {
    message_->setText(QString::fromStdString(result.reason()));
    return;
  }
  const QString broker =
      QStringLiteral("%1:%2").arg(QString::fromStdString(target.host)).arg(target.port);
  message_->setText(
      target.user.empty()
          ? QStringLiteral("The broker at %1 took the connection.").arg(broker)
          : QStringLiteral("The broker at %1 took the connection and the login of %2.")
                .arg(broker, QString::fromStdString(target.user)));
}

void PublishDialog::Browse(QLineEdit* edit, const char* title) {
  FileDialogOptions options;
  options.filter = kAnyFile;
  options.title = title;
  // The edit's current text is the starting path; cancelling leaves the edit unchanged.
  options.initialPath = QFile::encodeName(edit->text()).toStdString();
  if (const std::optional<QString> path = dialogs_.OpenFile(this, options)) edit->setText(*path);
}

}  // namespace ql
