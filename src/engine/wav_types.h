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

// The 24 bytes of an extensible fmt chunk after its 16 format bytes: the extension size (22), the
// valid bits, the channel mask and the sub-format.
using FmtExtension = std::array<unsigned char, 24>;

// The first bytes of the container: a RIFF file's sizes are 32-bit; RF64 and BW64 files keep
// 64-bit sizes in the ds64 chunk at byte 12.
inline bool IsRf64Header(const WavHeader& header) {
  return (header.riffId == std::array<char, 4>{'R', 'F', '6', '4'}) ||
         (header.riffId == std::array<char, 4>{'B', 'W', '6', '4'});
}
inline constexpr uint16_t kFormatTagPcm = 1;
inline constexpr uint16_t kFormatTagFloat = 3;
inline constexpr uint16_t kFormatTagExtensible = 0xFFFE;

// Where the audio of a header's canonical form starts: 44 for a plain fmt chunk, 68 for an
// extensible one; 36 more for RF64/BW64 (the ds64 chunk).
inline int64_t CanonicalDataOffsetOf(const WavHeader& header) {
  const int64_t riff = header.formatTag == kFormatTagExtensible ? 68 : 44;
  return IsRf64Header(header) ? riff + 36 : riff;
}

enum class OpenResult : int {
  kOk = 0,
  kBadHeader = 1000,
  kUnsupported = 1001,
  kNoData = 1002,
  kNotPcm = 1003,
  kNotStereo = 1004,
};

// The data start of a file with the canonical header: RIFF, a plain fmt chunk, data.
inline constexpr int32_t kCanonicalDataOffset = 44;
// The largest RIFF file: its 32-bit sizes count at most 2^32 - 1 bytes.
inline constexpr int64_t kMaxWavFileBytes = 0xFFFFFFFF;
// The largest RF64/BW64 file: positions of the file and sums of them fit 64 bits.
inline constexpr int64_t kMaxRf64FileBytes = int64_t{1} << 62;

inline int64_t MaxFileBytesOf(const WavHeader& header) {
  return IsRf64Header(header) ? kMaxRf64FileBytes : kMaxWavFileBytes;
}
// The sample rate of an audio CD (files count their times in their own rate).
inline constexpr int32_t kFramesPerSecond = 44100;

}  // namespace quorvel
