#pragma once
// Tools > Link Status...: a small live window of a measuring window's meter
// link: bytes received, frames taken, bytes skipped while searching, bytes
// dropped by the backlog cut and by overflow, the time since the last frame
// and the modem inputs CD, DSR and CTS (n/a where the device has none). The
// fields are those of `quintaline-cli monitor --stats`; whoever makes the
// window brings them up to date on every tick of the measuring window.
// After Stop the port says "(closed)" and the figures stay as they were.
// Below them, the program's publisher: connected or why not, the newest
// sample the broker took, the backlog, the messages sent and the last
// error, which go on changing after Stop while the backlog goes out.

#include <QDialog>

#include <functional>
#include <map>
#include <string>

#include "link/com_qv7300.h"
#include "link/link_status.h"
#include "publish/publisher_status.h"

class QLabel;

namespace ql {

class LinkStatusWindow : public QDialog {
  Q_OBJECT
 public:
  // The device path a port name ("COM2") maps to.
  using DevicePath = std::function<std::string(const std::string& portName)>;

  // `link` must outlive the window; `running` says whether its run goes on,
  // `publishing` how the publisher stands.
  LinkStatusWindow(const CComQV7300& link, DevicePath devicePath, std::function<bool()> running,
                   std::function<publish::PublisherStatus()> publishing, QWidget* parent);

  const CComQV7300& Link() const { return link_; }

  // The value shown for a field by its key ("received", "cd", ...; the
  // publisher's "publish", "publish-why", "publish-cursor",
  // "publish-backlog", "publish-sent", "publish-error").
  QString Value(const std::string& key) const;
  // Reads the link's status now and shows it.
  void Update();

 private:
  void ShowPublisher();
  void Show(const std::string& key, const QString& text);

  const CComQV7300& link_;
  DevicePath devicePath_;
  std::function<bool()> running_;
  std::function<publish::PublisherStatus()> publishing_;
  FrameAge age_;
  QLabel* port_ = nullptr;
  bool shown_ = false;  // the figures were filled in once
  std::map<std::string, QLabel*> values_;
};

}  // namespace ql
