// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "engine/wav_types.h"
#include "job/paged_window.h"

namespace quorvel {

// How a scan window is judged.
struct SilenceRule {
  int32_t minZeroRun = 88;            // shortest run of zero frames that counts as silence
  int64_t thresholdEnergy = 33 * 33;  // a frame with L*L + R*R below this is quiet
  bool digitalOnly = true;            // false: move the cut further inward past quiet frames
};

// Start window (frames 0..W-1 of the audio): index of the first frame to keep.
int32_t FindStartCut(std::span<const StereoFrame> window, const SilenceRule& rule);
int32_t FindStartCut(PagedWindow& window, const SilenceRule& rule);

// End window (the last W frames): number of frames of the window to keep, counted from its first.
int32_t FindEndCut(std::span<const StereoFrame> window, const SilenceRule& rule);
int32_t FindEndCut(PagedWindow& window, const SilenceRule& rule);

}  // namespace quorvel
