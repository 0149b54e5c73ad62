/*
 * Turns stop signals into a call made from the Qt event loop. The handler only writes a byte to
 * one end of a socket pair. A socket notifier on the other end drains the bytes and calls the stop
 * callback outside signal context.
 */
#include "app/shell/stop_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

namespace ql {
namespace {

// The write end the handler writes to; -1 while no StopSignals is alive.
std::atomic<int> g_stopWriter{-1};

extern "C" void OnStopSignal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  // With the socket full, the nonblocking write fails, but a byte already waits, so the stop is
  // not lost.
  if (const int fd = g_stopWriter.load(); fd >= 0) static_cast<void>(::write(fd, &byte, 1));
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> stop) : stop_(std::move(stop)) {
  int fds[2] = {-1, -1};
  // If the socket pair cannot be made, no handler is installed and the destructor restores
  // nothing.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
  reader_.Reset(fds[0]);
  writer_.Reset(fds[1]);
  g_stopWriter = writer_.Get();
  notifier_ = new QSocketNotifier(reader_.Get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (::read(reader_.Get(), bytes, sizeof bytes) > 0) {
    }
    if (stop_) stop_();
  });
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &before_[i]);
}

StopSignals::~StopSignals() {
  if (!writer_.Valid()) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &before_[i], nullptr);
  g_stopWriter = -1;
}

}  // namespace ql
