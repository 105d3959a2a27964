// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "engine/marker_positions.h"
#include "job/ends_picture.h"

namespace quorvel {

// The markers of `chunks` that lie in the windows of `picture`, with what `edit` does to them:
// cue points at their position, loops and regions over their frames (a part of them in a window
// is enough).
std::vector<PictureMarker> PictureMarkersOf(const std::vector<MetadataChunk>& chunks,
                                            const AudioEdit& edit, const EndsPicture& picture);

}  // namespace quorvel
