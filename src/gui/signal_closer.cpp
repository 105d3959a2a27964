#include "gui/signal_closer.h"

#include <fcntl.h>
#include <unistd.h>

#include <QWidget>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace quorvel {
namespace {

int pipeEnds[2] = {-1, -1};

void WriteSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
  errno = savedErrno;
}

}  // namespace

SignalCloser::SignalCloser(QWidget& window) : window_(window) {
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no signal handling then
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalCloser::ReadSignals);
  struct sigaction action {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

SignalCloser::~SignalCloser() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  notifier_.reset();
  for (int& end : pipeEnds) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

void SignalCloser::TakeSignals() {
  unsigned char number = 0;
  while (pipeEnds[0] >= 0 && ::read(pipeEnds[0], &number, 1) == 1) {
    if (signal_ == 0) signal_ = number;
  }
}

int SignalCloser::PollSignal() {
  TakeSignals();
  return signal_;
}

void SignalCloser::ReadSignals() {
  TakeSignals();
  // A second signal closes again, which changes nothing: the file in progress still finishes.
  window_.close();
}

}  // namespace quorvel
