// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "gui/job_view.h"

namespace quorvel {

// What one run of the queue came to, for the status bar at its end.
struct RunSummary {
  int cleaned = 0;
  int nothingToDo = 0;
  int refused = 0;
  int failed = 0;
  int previewed = 0;
  int notProcessed = 0;
  int recovered = 0;
  int notRecovered = 0;
  double secondsRemoved = 0;

  // An entry's outcome changed from `before` (none for a new one) to `now`.
  void Count(std::optional<FileOutcome> before, FileOutcome now, double seconds);
  // "3 cleaned, 1 with nothing to do, 0 refused, 0 failed - 12.34s of audio removed".
  std::string Text() const;
};

}  // namespace quorvel
