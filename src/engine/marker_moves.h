// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvel {

// What the moves changed, for the report.
struct MarkerMoves {
  int32_t cuePointsMoved = 0;    // by the start cut
  int32_t cuePointsClamped = 0;  // to the start or the end of the audio left
  int32_t cuePointsRemoved = 0;  // the starts of regions with nothing left
  int32_t loopsMoved = 0;        // by the start cut
  int32_t loopsClamped = 0;      // an end of them to the start or the end of the audio left
  int32_t loopsRemoved = 0;
  int32_t regionsClipped = 0;
  int32_t regionsRemoved = 0;
  int32_t labelsRemoved = 0;
  int32_t timeReferencesMoved = 0;  // bext's and iXML's
  bool clampedToStart = false;      // a cue point or loop was clamped to the start
  bool clampedToEnd = false;        // ... to the end
  bool loudnessCleared = false;
  bool loudnessWritten = false;  // a bext's loudness set to that of the normalized audio

  bool Any() const;
  bool operator==(const MarkerMoves&) const = default;
};

}  // namespace quorvel
