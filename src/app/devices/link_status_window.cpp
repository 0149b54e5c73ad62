/*
 * Builds a form of labels for a meter link's status and the publisher's state, each label kept in
 * values_ under its field key, and refreshes them on every Update call. Update sets the port line,
 * then the publisher rows, then, unless the run has stopped and the figures were already filled
 * once, reads the link status and shows each field. Show changes a label only when its text
 * differs.
 */
#include "app/devices/link_status_window.h"

#include <QFormLayout>
#include <QLabel>

#include <chrono>
#include <string>
#include <utility>

#include "app/dialogs/dialog_frame.h"

namespace ql {

namespace {

// The publisher's rows: key and label.
constexpr std::pair<const char*, const char*> kPublisherRows[] = {
    {"publish", "Publishing"},   {"publish-why", "Why not"},
    {"publish-cursor", "Cursor"}, {"publish-backlog", "Backlog"},
    {"publish-sent", "Sent"},    {"publish-error", "Last error"},
};

}  // namespace

LinkStatusWindow::LinkStatusWindow(const CComQV7300& link, DevicePath devicePath,
                                   std::function<bool()> running,
                                   std::function<publish::PublisherStatus()> publishing,
                                   QWidget* parent)
    : QDialog(parent),
      link_(link),
      devicePath_(std::move(devicePath)),
      running_(std::move(running)),
      publishing_(std::move(publishing)) {
  UseDialogFrame(*this);
  setObjectName(QStringLiteral("linkStatus"));
  setWindowTitle(QStringLiteral("Link Status"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QFormLayout(this);
  port_ = new QLabel(this);
  port_->setObjectName(QStringLiteral("linkStatus_port"));
  layout->addRow(QStringLiteral("Port"), port_);
  // A default LinkStatus serves only for the keys and labels of the rows; Update later shows
  // values under the same keys, so LinkStatusFields must give the same keys for any status.
  for (const LinkStatusField& field : LinkStatusFields(LinkStatus{})) {
    auto* value = new QLabel(this);
    value->setObjectName(QStringLiteral("linkStatus_%1").arg(QString::fromLatin1(field.key)));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Twelve digits' width keeps the column from widening as the counters grow.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")));
    layout->addRow(QString::fromLatin1(field.label), value);
    values_[field.key] = value;
  }
  for (const auto& [key, label] : kPublisherRows) {
    auto* value = new QLabel(this);
    value->setObjectName(QStringLiteral("linkStatus_%1").arg(QString::fromLatin1(key)));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    layout->addRow(QString::fromLatin1(label), value);
    values_[key] = value;
  }
  // The dialog takes the size of its content and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Update();
}

QString LinkStatusWindow::Value(const std::string& key) const {
  const auto it = values_.find(key);
  // An unknown key gives an empty text.
  return it == values_.end() ? QString() : it->second->text();
}

void LinkStatusWindow::Update() {
  const CComQV7300& link = link_;
  // A nonempty device name means the port has been opened at least once.
  const bool opened = !link.DeviceName().empty();
  // Stopped: the port is closed and the figures stay as the run left them.
  const bool closed = opened && !running_();
  const QString device = QString::fromStdString(devicePath_(link.DeviceName()));
  // Closed wins over lost: a stopped run shows " (closed)" even if the line was lost.
  const QString state = closed            ? QStringLiteral(" (closed)")
                        : link.LineLost() ? QStringLiteral(" (lost)")
                                          : QString();
  // Port name, mapped device and state, for example "COM2 /dev/ttyUSB0 (lost)".
  const QString port = opened ? QString::fromStdString(link.DeviceName()) + QStringLiteral(" ") +
                                    device + state
                              : QStringLiteral("not opened yet");
  if (port_->text() != port) port_->setText(port);
  // The publisher is shown before the early return below, so its rows keep changing after Stop.
  ShowPublisher();
  // shown_ lets the first Update fill the figures even when the run has already stopped.
  if (closed && shown_) return;
  shown_ = true;
  // age_ is kept across calls and handed to each read together with the current steady-clock time.
  const LinkStatus status = ReadLinkStatus(link, age_, std::chrono::steady_clock::now());
  for (const LinkStatusField& field : LinkStatusFields(status)) {
    Show(field.key, QString::fromStdString(field.value));
  }
}

void LinkStatusWindow::Show(const std::string& key, const QString& text) {
  QLabel* label = values_[key];
  // Setting only changed text leaves unchanged labels (and any mouse selection in them) alone.
  if (label->text() != text) label->setText(text);
}

void LinkStatusWindow::ShowPublisher() {
  const publish::PublisherStatus status = publishing_();
  const QString state = QString::fromLatin1(publish::LinkStateName(status.state));
  // The state name alone, or followed by ", " and the broker when one is set.
  Show("publish", status.broker.empty() ? state
                                        : state + QStringLiteral(", ") +
                                              QString::fromStdString(status.broker));
  Show("publish-why", QString::fromStdString(status.why_not));
  // The id of the newest sample the broker has, as `log --stats` shows it.
  Show("publish-cursor",
       status.cursor > 0 ? QString::number(status.cursor) : QStringLiteral("none"));
  Show("publish-backlog", QStringLiteral("%1 samples").arg(status.backlog));
  Show("publish-sent", QStringLiteral("%1 messages").arg(status.sent));
  Show("publish-error", QString::fromStdString(status.last_error));
}

}  // namespace ql
