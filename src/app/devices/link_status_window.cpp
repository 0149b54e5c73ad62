#include "app/devices/link_status_window.h"

#include <QFormLayout>
#include <QLabel>

#include <chrono>
#include <utility>

#include "app/dialogs/dialog_frame.h"

namespace ql {

LinkStatusWindow::LinkStatusWindow(const CComQV7300& link, DevicePath devicePath,
                                   std::function<bool()> running, QWidget* parent)
    : QDialog(parent),
      link_(link),
      devicePath_(std::move(devicePath)),
      running_(std::move(running)) {
  UseDialogFrame(*this);
  setObjectName(QStringLiteral("linkStatus"));
  setWindowTitle(QStringLiteral("Link Status"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QFormLayout(this);
  port_ = new QLabel(this);
  port_->setObjectName(QStringLiteral("linkStatus_port"));
  layout->addRow(QStringLiteral("Port"), port_);
  for (const LinkStatusField& field : LinkStatusFields(LinkStatus{})) {
    auto* value = new QLabel(this);
    value->setObjectName(QStringLiteral("linkStatus_%1").arg(QString::fromLatin1(field.key)));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")));
    layout->addRow(QString::fromLatin1(field.label), value);
    values_[field.key] = value;
  }
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Update();
}

QString LinkStatusWindow::Value(const std::string& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? QString() : it->second->text();
}

void LinkStatusWindow::Update() {
  const CComQV7300& link = link_;
  const bool opened = !link.DeviceName().empty();
  // Stopped: the port is closed and the figures stay as the run left them.
  const bool closed = opened && !running_();
  const QString device = QString::fromStdString(devicePath_(link.DeviceName()));
  const QString state = closed            ? QStringLiteral(" (closed)")
                        : link.LineLost() ? QStringLiteral(" (lost)")
                                          : QString();
  const QString port = opened ? QString::fromStdString(link.DeviceName()) + QStringLiteral(" ") +
                                    device + state
                              : QStringLiteral("not opened yet");
  if (port_->text() != port) port_->setText(port);
  if (closed && shown_) return;
  shown_ = true;
  const LinkStatus status = ReadLinkStatus(link, age_, std::chrono::steady_clock::now());
  for (const LinkStatusField& field : LinkStatusFields(status)) {
    QLabel* label = values_[field.key];
    const QString text = QString::fromStdString(field.value);
    if (label->text() != text) label->setText(text);
  }
}

}  // namespace ql
