// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::test {

// WavModel's commit of a file given as its header bytes, the kept audio and what follows it:
// the bytes a WAV file holds once its header has been committed for audio that starts at
// dataOffset: the original bytes in front of the data chunk header with the RIFF size
// (dataOffset + 4 * frames - 8), the fmt size (dataOffset - 28) and four zero bytes at offset 36
// written over them, then "data" with the size 4 * frames, the audio, and `after` (whatever the
// file still holds behind the audio).
std::vector<uint8_t> CommittedWav(const std::vector<uint8_t>& original, int32_t dataOffset,
                                  const std::vector<StereoFrame>& audio,
                                  const std::vector<uint8_t>& after = {});

}  // namespace quorvel::test
