// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvel {

// Dithered or noisy silence: where only digital silence is trimmed, an end that holds no zero
// run as long as the shortest one (a few zero frames at the very edge, as dither leaves, do not
// count) but starts (or ends) with a stretch of quiet audio at least that long. Many writers
// dither their "silence" to +-1 step, which is no digital silence. The frames that analog silence
// would remove at each end, from the same search on the frames already read; 0: no hint.
struct DitherHint {
  int32_t startFrames = 0;
  int32_t endFrames = 0;

  bool operator==(const DitherHint&) const = default;
};

}  // namespace quorvel
