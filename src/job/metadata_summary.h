// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/marker_moves.h"
#include "engine/tag_fields.h"

namespace quorvel {

// What an edit keeps of a file's tags and markers, and what of them it moves.
struct MetadataSummary {
  int32_t chunks = 0;    // metadata chunks kept; 0 when none are (or the setting is off)
  int64_t startCut = 0;  // frames the positions move back by
  uint32_t sampleRate = 0;
  MarkerMoves moves;
  FieldEdits replayGain;  // ReplayGain values rewritten for a normalization, and removed
  // ReplayGain tags written (WriteReplayGain): the fields set or added; an id3 tag of a kind that
  // is not edited took none.
  FieldEdits tagsWritten;
  bool tagsUnwritable = false;

  bool operator==(const MetadataSummary&) const = default;
};

}  // namespace quorvel
