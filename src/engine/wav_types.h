// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

// One sample frame: left, then right signed 16-bit little-endian sample.
struct StereoFrame {
  int16_t left;
  int16_t right;
};
static_assert(sizeof(StereoFrame) == 4);

// The first 36 bytes of a WAV file with its fmt chunk first, in file order (the host is
// little-endian). Sizes are unsigned.
struct WavHeader {
  std::array<char, 4> riffId;
  uint32_t riffSize;
  std::array<char, 4> waveId;
  std::array<char, 4> fmtId;
  uint32_t fmtSize;
  uint16_t formatTag;
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t byteRate;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};
static_assert(sizeof(WavHeader) == 36);

struct ChunkHeader {
  std::array<char, 4> chunkId;
  uint32_t chunkSize;
};
static_assert(sizeof(ChunkHeader) == 8);

enum class OpenResult : int {
  kOk = 0,
  kBadHeader = 1000,
  kUnsupported = 1001,
  kNoData = 1002,
  kNotPcm = 1003,
  kNotStereo = 1004,
};

inline constexpr int32_t kCanonicalDataOffset = 44;
// The largest WAV file: every position and size of one fits a signed 32-bit integer.
inline constexpr int64_t kMaxWavFileBytes = 0x7FFFFFFF;
// The sample rate of an audio CD (files count their times in their own rate).
inline constexpr int32_t kFramesPerSecond = 44100;

}  // namespace quorvel
