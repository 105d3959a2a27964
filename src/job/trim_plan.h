// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvel {

// The result of analysing one file: what ApplyPlan is to do.
struct TrimPlan {
  int32_t startCut = 0;   // frames to drop at the start
  int32_t endPos = 0;     // end of the kept audio (exclusive frame index)
  int32_t padFrames = 0;  // zero frames to append
  bool nothingChanged = true;
};

}  // namespace quorvel
