/*
 * Turns a caught signal into a window close by way of a pipe: the handler notes the signal, sets
 * the stop flag and writes a byte, which wakes the event loop through the notifier. The pipe, the
 * flag's address and the first signal are shared by the whole process, and the destructor gives
 * them up. When CatchSignals has run before the window exists, the closer takes over its pipe with
 * the bytes waiting in it.
 */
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
// Lock-free, so that the handler may use them.
std::atomic<int> firstSignal = 0;
std::atomic<std::atomic<bool>*> stopOnSignal = nullptr;

void WriteSignal(int signal) {
  // The handler may interrupt code that is about to read errno, and write can change it.
  const int savedErrno = errno;
  int none = 0;
  // Succeeds only from 0, so a SIGTERM after a SIGINT leaves SIGINT here.
  firstSignal.compare_exchange_strong(none, signal);
  if (std::atomic<bool>* stop = stopOnSignal.load()) stop->store(true);
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
  errno = savedErrno;
}

}  // namespace

void SignalCloser::CatchSignals(std::atomic<bool>* stop) {
  StopOnSignal(stop);
  if (pipeEnds[0] >= 0) return;
  // Non-blocking, so TakeSignals ends at an empty pipe and the handler can't hang on a full one.
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no signal handling then
  firstSignal = 0;
  struct sigaction action {};
  action.sa_handler = WriteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void SignalCloser::StopOnSignal(std::atomic<bool>* stop) {
  stopOnSignal = stop;
}

int SignalCloser::SignalCaught() {
  return firstSignal.load();
}

SignalCloser::SignalCloser(QWidget& window) : window_(window) {
  // Passes on the flag already set; a null here would detach it from the handler.
  CatchSignals(stopOnSignal.load());
  if (pipeEnds[0] < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalCloser::ReadSignals);
}

SignalCloser::~SignalCloser() {
  // Default handling comes back before the pipe is closed, so a later signal doesn't write to a
  // closed descriptor.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  stopOnSignal = nullptr;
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

// The bytes read are gone from the pipe and won't wake the notifier, so the caller has to act on
// the result.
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
