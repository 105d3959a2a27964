#pragma once

#include <cstdint>

namespace quorvel {

// The result of analysing one file: what ApplyPlan is to do.
struct TrimPlan {
  int32_t StartCut = 0;   // frames to drop at the start
  int32_t EndPos = 0;     // end of the kept audio (exclusive frame index)
  int32_t PadFrames = 0;  // zero frames to append
  bool NothingChanged = true;
};

}  // namespace quorvel
