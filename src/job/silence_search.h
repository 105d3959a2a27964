// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "engine/format_kernels.h"
#include "engine/sample_format.h"
#include "engine/wav_types.h"
#include "job/paged_window.h"
#include "job/silence_search_window.h"
#include "settings/trim_settings.h"

namespace quorvel {

// How a scan window is judged.
struct SilenceRule {
  int32_t minZeroRun = 88;  // shortest run of zero frames that counts as silence
  // The square of the threshold level: a frame of C channels whose sum of squared samples, twice,
  // is below C times this is quiet (16-bit stereo: L*L + R*R below it).
  LoudEnergy thresholdEnergy = 33 * 33;
  bool digitalOnly = true;  // false: move the cut further inward past quiet frames
};

// The threshold energy of the settings' silence level for a format: the square of the level on
// the format's full scale, rounded half to even (integers), or of the level itself (floats).
LoudEnergy ThresholdEnergy(const TrimSettings& settings, const SampleFormat& format);

// Start window (frames 0..W-1 of the audio): index of the first frame to keep.
int32_t FindStartCut(std::span<const StereoFrame> window, const SilenceRule& rule);
int32_t FindStartCut(const MemoryWindow& window, const SilenceRule& rule);
int32_t FindStartCut(PagedWindow& window, const SilenceRule& rule);

// End window (the last W frames): number of frames of the window to keep, counted from its first.
int32_t FindEndCut(std::span<const StereoFrame> window, const SilenceRule& rule);
int32_t FindEndCut(const MemoryWindow& window, const SilenceRule& rule);
int32_t FindEndCut(PagedWindow& window, const SilenceRule& rule);

}  // namespace quorvel
