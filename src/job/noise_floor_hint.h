// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/dither_hint.h"
#include "job/floor_hint.h"
#include "job/paged_window.h"
#include "job/silence_search.h"
#include "job/silence_search_window.h"

namespace quorvel {

// What the entry says about one end: where only digital silence is trimmed and the end holds
// none, the dither hint (the level in force would trim the end) or the floor hint; where analog
// silence is trimmed, the floor hint when the level in force lies below the end's noise (the
// search then stops in the noise, or finds nothing) and a level of the list removes at least the
// shortest zero run more.
struct EndHints {
  int32_t ditherFrames = 0;
  FloorHint floor;
};

// How the run judges the end, and what it does with the cut.
struct HintRule {
  SilenceRule rule;
  int32_t levelIndex = 0;  // the silence level in force, into kSilenceDbTable
  uint32_t sampleRate = 0;
  bool evenStart = false;  // the start cut is rounded down to an even number of frames
};

// The start window after the search placed its cut (`searched`); the end window after it kept
// `searched` of its frames.
EndHints HintsAtStart(const MemoryWindow& window, const HintRule& rule,
                      const SearchedCut& searched);
EndHints HintsAtStart(PagedWindow& window, const HintRule& rule, const SearchedCut& searched);
EndHints HintsAtEnd(const MemoryWindow& window, const HintRule& rule, const SearchedCut& searched);
EndHints HintsAtEnd(PagedWindow& window, const HintRule& rule, const SearchedCut& searched);

namespace floor_hint_detail {

// How far above the floor a level must lie to trim it: over the RMS (as a level compares it) of
// the quietest stretch with RMS detection, over its loudest frame frame by frame.
inline constexpr double kRmsHeadroomDb = 6.0;
inline constexpr double kFrameHeadroomDb = 3.0;
inline constexpr int32_t kStretchMs = 50;  // the stretches the floor is measured on
inline constexpr int32_t kStepMs = 10;     // and how far apart they start

// The lowest level of kSilenceDbTable at `bound` dB or above, as its index; -1 when none is.
int32_t LowestLevelAtOrAbove(double bound);

}  // namespace floor_hint_detail

}  // namespace quorvel
