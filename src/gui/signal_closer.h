#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <memory>

class QWidget;

namespace quorvel {

// SIGINT, SIGTERM and SIGHUP while the window is open act like closing it: the file in
// progress is finished, then the program ends. The handler only writes the signal's number to
// a pipe (async-signal-safe); the event loop reads it and closes the window.
//
// The signals can be caught before the window exists (CatchSignals), for a run that begins
// before it: such a run is told to stop at once, and the window closes once it is there.
class SignalCloser : public QObject {
  Q_OBJECT

 public:
  // Catches the signals from now on; a signal also sets `stop` (none: nothing), until
  // StopOnSignal changes it. Needs no toolkit.
  static void CatchSignals(std::atomic<bool>* stop);
  static void StopOnSignal(std::atomic<bool>* stop);
  // The first signal caught so far, 0 when none has come; from any thread.
  static int SignalCaught();

  explicit SignalCloser(QWidget& window);
  ~SignalCloser() override;
  SignalCloser(const SignalCloser&) = delete;
  SignalCloser& operator=(const SignalCloser&) = delete;

  // The first signal that closed the window, 0 when none did.
  int Signal() const { return signal_; }
  // Before the event loop runs (the recoveries at the start): the first signal received so far,
  // 0 when none has come; the window is not closed.
  int PollSignal();

 private:
  void ReadSignals();
  void TakeSignals();

  QWidget& window_;
  std::unique_ptr<QSocketNotifier> notifier_;
  int signal_ = 0;
};

}  // namespace quorvel
