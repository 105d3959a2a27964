// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

#include "gui/shared_settings.h"

namespace quorvel {

// What the window and its jobs share across threads: the settings the next file is processed
// with, and the request to stop after the files in progress. The window owns it, or takes the one
// of the command line's run when that run began before the window.
struct JobShare {
  SharedSettings settings;
  std::atomic<bool> stop = false;
};

}  // namespace quorvel
