// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::test {

// Frames that look like a piece of music on a picture: a few decaying notes over a soft bed, at
// roughly -6 dB peak. The same seed gives the same frames.
std::vector<StereoFrame> MusicFrames(size_t count, uint32_t seed = 1);
// A fade from silence to full level (or back, with `out`) over the frames.
void Fade(std::vector<StereoFrame>& frames, size_t from, size_t to, bool out);
// Low noise at about `level` (sample units), as a tape hiss or a room.
std::vector<StereoFrame> HissFrames(size_t count, int level, uint32_t seed = 7);

// A WAV file of `frames` frames that holds only zeros, written as a sparse file: a long file that
// costs no disk. Returns its path.
std::string WriteSparseSilence(const std::string& path, int32_t frames);

}  // namespace quorvel::test
