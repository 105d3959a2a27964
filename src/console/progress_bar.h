// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// Whether a run without a window draws its progress bar on the standard error stream (only a
// terminal shows one).
enum class ProgressBar { kHidden, kShown };

}  // namespace quorvel
