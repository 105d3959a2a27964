// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// SIGINT, SIGTERM and SIGHUP during a run without a window. The handler only notes the first
// signal (a second one changes nothing); the batch looks at it between files, so the file in
// progress is finished before the run ends.
void InstallStopSignals();
// The first stop signal received, 0 when none has arrived.
int StopSignalReceived();
// "SIGINT", "SIGTERM", "SIGHUP".
const char* StopSignalName(int signal);

}  // namespace quorvel
