#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::test {

// Builds WAV file bytes in memory for fixtures: a RIFF header, a fmt chunk, optional extra
// chunks, a data chunk and optional trailing bytes. Every field can be set to a bad value.
struct WavBuilder {
  std::string RiffId = "RIFF";
  std::string WaveId = "WAVE";
  std::string FmtId = "fmt ";
  uint16_t FormatTag = 1;
  uint16_t Channels = 2;
  uint32_t SampleRate = 44100;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
  std::vector<uint8_t> FmtExtra;  // fmt payload bytes after the 16 PCM bytes
  struct Chunk {
    std::string Id;
    std::vector<uint8_t> Payload;
    bool HasSizeOverride = false;
    int32_t SizeOverride = 0;
  };
  std::vector<Chunk> ChunksBeforeData;
  std::vector<StereoFrame> Frames;
  std::vector<uint8_t> DataTail;  // extra bytes inside the data chunk (not whole frames)
  std::vector<uint8_t> Trailing;  // bytes after the data chunk
  bool HasFmtSizeOverride = false;
  int32_t FmtSizeOverride = 0;
  bool HasRiffSizeOverride = false;
  int32_t RiffSizeOverride = 0;
  bool HasDataSizeOverride = false;
  int32_t DataSizeOverride = 0;
  bool OmitData = false;

  std::vector<uint8_t> Bytes() const;
};

// Frames of silence, or of a constant non-zero level.
std::vector<StereoFrame> ZeroFrames(size_t count);
std::vector<StereoFrame> ToneFrames(size_t count, int16_t left = 1000, int16_t right = -1000);

void Append(std::vector<StereoFrame>& to, const std::vector<StereoFrame>& more);

// Reads little-endian values out of file bytes.
int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t offset);
uint16_t ReadUInt16(const std::vector<uint8_t>& bytes, size_t offset);
std::vector<uint8_t> FrameBytes(const std::vector<StereoFrame>& frames);

// Frames whose samples all differ from their neighbours', so that a frame out of place shows.
// Frame i holds samples of both signs; no sample is -32768.
std::vector<StereoFrame> PatternFrames(size_t count, uint32_t seed = 1);

// Overwrites four bytes of a fixture with a little-endian value, or with four characters.
void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value);
void PutId(std::vector<uint8_t>& bytes, size_t offset, const char (&id)[5]);

}  // namespace quorvel::test
