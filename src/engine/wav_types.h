#pragma once

#include <array>
#include <cstdint>

namespace quorvel {

// One sample frame: left, then right signed 16-bit little-endian sample.
struct StereoFrame {
  int16_t Left;
  int16_t Right;
};
static_assert(sizeof(StereoFrame) == 4);

// The first 36 bytes of a WAV file, in file order (the host is little-endian).
struct WavHeader {
  std::array<char, 4> RiffId;
  int32_t RiffSize;
  std::array<char, 4> WaveId;
  std::array<char, 4> FmtId;
  int32_t FmtSize;
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t SampleRate;
  uint32_t ByteRate;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
};
static_assert(sizeof(WavHeader) == 36);

struct ChunkHeader {
  std::array<char, 4> ChunkId;
  int32_t ChunkSize;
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

}  // namespace quorvel
