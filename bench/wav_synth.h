// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::bench {

// Seconds of audio as frames.
constexpr int64_t Seconds(double seconds) {
  return static_cast<int64_t>(seconds * 44100);
}

// A synthetic track for the benchmarks: digital silence, then noise-like music whose largest
// magnitude is exactly Peak (no zero frame in it), then digital silence again.
struct SynthShape {
  int64_t leadSilenceFrames = 0;
  int64_t musicFrames = 0;
  int64_t tailSilenceFrames = 0;
  int16_t peak = 16384;
  uint32_t seed = 1;
};

// `count` frames of music with samples in [-peak, peak] that reach both ends.
std::vector<StereoFrame> SynthMusic(size_t count, int16_t peak, uint32_t seed);

// The whole file's bytes (for fixtures small enough to keep in memory).
std::vector<uint8_t> SynthWavBytes(const SynthShape& shape);

// Writes the file block by block (for files too large to build in memory). Throws
// std::runtime_error when the file cannot be written.
void WriteSynthWav(const std::string& path, const SynthShape& shape);

}  // namespace quorvel::bench
