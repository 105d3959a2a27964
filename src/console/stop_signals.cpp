// SPDX-License-Identifier: MIT
#include "console/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace quorvel {
namespace {

volatile std::sig_atomic_t received = 0;

// Async-signal-safe: one store to a sig_atomic_t.
void NoteSignal(int signal) {
  if (received == 0) received = signal;
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file calls and log writes go on as if nothing had happened
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignalReceived() {
  return received;
}

const char* StopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace quorvel
