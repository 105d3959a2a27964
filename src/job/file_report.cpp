// SPDX-License-Identifier: MIT
#include "job/file_report.h"

namespace quorvel {

std::optional<InterruptedEdit> FileReport::InterruptedEditTold() const {
  std::optional<InterruptedEdit> told;
  for (const InterruptedEdit& edit : interruptedEdits) {
    if (!told || told->applied) told = edit;
  }
  return told;
}

}  // namespace quorvel
