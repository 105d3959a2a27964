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
  // Frames of the RMS window that judges analog silence (LoudWindowRule); 0: each frame on its
  // own, the sound beginning at four loud frames in a row.
  int32_t rmsWindow = 0;
  // Frames of silence kept next to the sound: the cut stops that much before it, but never goes
  // back past the zero frames that end at the digital cut (into a remnant of another track).
  int32_t marginFrames = 0;
  // Take the cut to the innermost long-enough zero run, with whatever stands outside it (the end
  // of the track before, the start of the track after); false: only the silence at the edge,
  // never past a frame that is not silent.
  bool removeRemnants = true;
};

// Audio that a cut takes beside the silence at the edge of the file (the remnant rule): the end
// of another track before the gap at the start, or the start of one after the gap at the end.
// None (audioFrames 0) when the cut takes only silence.
struct Remnant {
  // From where the silence at the edge ends (as the search without the rule finds it) to the gap.
  int32_t audioFrames = 0;
  int32_t audioStart = 0;  // the window's frame where it begins
  // The gap: the zero run between the audio and the kept audio, and with analog silence the
  // quiet frames the search passed next to it, up to where it put the cut before any margin.
  int32_t gapFrames = 0;

  bool operator==(const Remnant&) const = default;
};

// A cut as the search placed it, where it lay before the margin moved it back, and the remnant
// it takes.
struct SearchedCut {
  int32_t cut = 0;
  int32_t beforeMargin = 0;
  Remnant remnant = {};

  bool operator==(const SearchedCut&) const = default;
};

// The threshold energy of the settings' silence level for a format: the square of the level on
// the format's full scale, rounded half to even (integers), or of the level itself (floats).
LoudEnergy ThresholdEnergy(const TrimSettings& settings, const SampleFormat& format);
// The same for the level of kSilenceDbTable[index].
LoudEnergy ThresholdEnergyForIndex(int32_t index, const SampleFormat& format);

// Start window (frames 0..W-1 of the audio): index of the first frame to keep.
int32_t FindStartCut(std::span<const StereoFrame> window, const SilenceRule& rule);
int32_t FindStartCut(const MemoryWindow& window, const SilenceRule& rule);
int32_t FindStartCut(PagedWindow& window, const SilenceRule& rule);
SearchedCut SearchStartCut(const MemoryWindow& window, const SilenceRule& rule);
SearchedCut SearchStartCut(PagedWindow& window, const SilenceRule& rule);

// End window (the last W frames): number of frames of the window to keep, counted from its first.
int32_t FindEndCut(std::span<const StereoFrame> window, const SilenceRule& rule);
int32_t FindEndCut(const MemoryWindow& window, const SilenceRule& rule);
int32_t FindEndCut(PagedWindow& window, const SilenceRule& rule);
SearchedCut SearchEndCut(const MemoryWindow& window, const SilenceRule& rule);
SearchedCut SearchEndCut(PagedWindow& window, const SilenceRule& rule);

}  // namespace quorvel
