// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvel {

// An end where the search finds no silence because the silence level lies below the noise it
// starts (or ends) with: tape hiss, room tone, the surface of a record. Its noise floor, measured
// on the quietest stretch before the sound, and the level of the Options list that would trim
// it, for the detection in force, with what a run at that level removes there.
struct FloorHint {
  int32_t frames = 0;      // removed at this end by a run at the level; 0: no hint
  int32_t levelIndex = 0;  // the level, into kSilenceDbTable
  double rmsDb = 0.0;      // the floor: the RMS of the quietest stretch, dB of full scale
  double peakDb = 0.0;     // and its largest sample

  bool operator==(const FloorHint&) const = default;
};

struct FloorHints {
  FloorHint start;
  FloorHint end;

  bool operator==(const FloorHints&) const = default;
};

}  // namespace quorvel
