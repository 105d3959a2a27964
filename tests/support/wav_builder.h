// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wav_types.h"

namespace quorvel::test {

// Builds WAV file bytes in memory for fixtures: a RIFF header, a fmt chunk, optional extra
// chunks, a data chunk and optional trailing bytes. Every field can be set to a bad value.
struct WavBuilder {
  std::string riffId = "RIFF";
  std::string waveId = "WAVE";
  std::string fmtId = "fmt ";
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
  std::vector<uint8_t> fmtExtra;  // fmt payload bytes after the 16 PCM bytes
  struct Chunk {
    std::string id;
    std::vector<uint8_t> payload;
    bool hasSizeOverride = false;
    int32_t sizeOverride = 0;
  };
  std::vector<Chunk> chunksBeforeFmt;  // between "WAVE" and the fmt chunk
  std::vector<Chunk> chunksBeforeData;
  // Follows every odd-sized chunk (fmt included) with a zero pad byte, as RIFF asks; without it
  // the chunks follow one another directly, as some writers leave them.
  bool padOddChunks = false;
  std::vector<StereoFrame> frames;
  std::vector<uint8_t> dataTail;  // extra bytes inside the data chunk (not whole frames)
  std::vector<uint8_t> trailing;  // bytes after the data chunk
  bool hasFmtSizeOverride = false;
  int32_t fmtSizeOverride = 0;
  bool hasRiffSizeOverride = false;
  int32_t riffSizeOverride = 0;
  bool hasDataSizeOverride = false;
  int32_t dataSizeOverride = 0;
  bool omitData = false;

  std::vector<uint8_t> Bytes() const;
  // The 16 format bytes that a header commit writes for this file: its fields with tag 1.
  std::vector<uint8_t> PcmFormatBytes() const;
};

// The fmt payload bytes after the 16 PCM bytes of a WAVE_FORMAT_EXTENSIBLE chunk (40 bytes in all):
// extension size 22, 16 valid bits, front left and right, and the PCM subformat, or with
// `pcm` false the IEEE float subformat. Set formatTag to 0xFFFE with it.
std::vector<uint8_t> ExtensibleFmtExtra(bool pcm = true);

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
