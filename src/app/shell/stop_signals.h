#pragma once
// SIGTERM, SIGINT and SIGHUP end the desktop program as a logout does: its
// runs stop cleanly and nothing is asked. The handler only writes a byte to
// a socket pair; the GUI thread reads it and calls `stop`.

#include <QObject>

#include <array>
#include <csignal>
#include <functional>

#include "base/unique_fd.h"

class QSocketNotifier;

namespace ql {

class StopSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; the ones before are back when this goes.
  explicit StopSignals(std::function<void()> stop);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
  std::function<void()> stop_;
  UniqueFd reader_;
  UniqueFd writer_;
  QSocketNotifier* notifier_ = nullptr;
  std::array<struct sigaction, kSignals.size()> before_{};
};

}  // namespace ql
