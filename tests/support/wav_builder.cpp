// SPDX-License-Identifier: MIT
#include "support/wav_builder.h"

#include <cstring>

namespace quorvel::test {
namespace {

// Turns a WavBuilder's fields into the bytes of a WAV file and gives tests small helpers to make,
// read and patch frames and fields. Bytes() appends ids, sizes and payloads to one vector in file
// order, and writes the RIFF size last, when the length is known. A size override changes only the
// number in a header; the payload is still written whole, so a fixture can declare a wrong length.
// The readers and patchers index with at(), so an offset past the end throws std::out_of_range.
void PutId(std::vector<uint8_t>& out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
}

// Low byte first on any host: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00. `bytes` must not exceed
// 4, as a shift by 32 is undefined.
void PutUInt(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const WavBuilder::Chunk& chunk, bool pad) {
  PutId(out, chunk.id);
  PutUInt(out,
          chunk.hasSizeOverride ? static_cast<uint32_t>(chunk.sizeOverride)
                                : static_cast<uint32_t>(chunk.payload.size()),
          4);
  out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
  // The pad byte depends on the real payload, not on an overridden size, and the size field does
  // not count it.
  if (pad && chunk.payload.size() % 2 == 1) out.push_back(0);
}

// The 16 PCM format bytes of the builder's fields, with `formatTag` as the tag.
void PutFormat(std::vector<uint8_t>& out, const WavBuilder& wav, uint16_t formatTag) {
  PutUInt(out, formatTag, 2);
  PutUInt(out, wav.channels, 2);
  PutUInt(out, wav.sampleRate, 4);
  // The byte rate follows from the other fields (44100 * 4 = 176400) and wraps modulo 2^32 for
  // huge values.
  PutUInt(out, wav.sampleRate * wav.blockAlign, 4);
  PutUInt(out, wav.blockAlign, 2);
  PutUInt(out, wav.bitsPerSample, 2);
}

}  // namespace

std::vector<uint8_t> ExtensibleFmtExtra(bool pcm) {
  // 2 + 2 + 4 + 16 = 24 bytes; the two subformats differ only in the ninth.
  return {22, 0,    16, 0,    3,    0,    0, 0,    pcm ? uint8_t{1} : uint8_t{3},
          0,  0,    0,  0,    0,    0x10, 0, 0x80, 0,
          0,  0xAA, 0,  0x38, 0x9B, 0x71};
}

std::vector<uint8_t> WavBuilder::PcmFormatBytes() const {
  std::vector<uint8_t> out;
  PutFormat(out, *this, 1);
  return out;
}

std::vector<uint8_t> WavBuilder::Bytes() const {
  std::vector<uint8_t> out;
  PutId(out, riffId);
  PutUInt(out, 0, 4);  // RIFF size, filled in below
  PutId(out, waveId);
  for (const Chunk& chunk : chunksBeforeFmt) PutChunk(out, chunk, padOddChunks);
  PutId(out, fmtId);
  PutUInt(out,
          hasFmtSizeOverride ? static_cast<uint32_t>(fmtSizeOverride)
                             : static_cast<uint32_t>(16 + fmtExtra.size()),
          4);
  PutFormat(out, *this, formatTag);
  out.insert(out.end(), fmtExtra.begin(), fmtExtra.end());
  // The 16 bytes before fmtExtra are even, so its own length decides the padding.
  if (padOddChunks && fmtExtra.size() % 2 == 1) out.push_back(0);
  for (const Chunk& chunk : chunksBeforeData) PutChunk(out, chunk, padOddChunks);
  if (!omitData) {
    PutId(out, "data");
    const uint32_t dataSize = static_cast<uint32_t>(4 * frames.size() + dataTail.size());
    PutUInt(out, hasDataSizeOverride ? static_cast<uint32_t>(dataSizeOverride) : dataSize, 4);
    const std::vector<uint8_t> audio = FrameBytes(frames);
    out.insert(out.end(), audio.begin(), audio.end());
    out.insert(out.end(), dataTail.begin(), dataTail.end());
  }
  out.insert(out.end(), trailing.begin(), trailing.end());
  // Leaves out the 8 bytes of id and size and the trailing bytes, which lie outside the RIFF
  // chunk. One frame with the defaults makes 48 bytes and a size of 40.
  const uint32_t riffSize = hasRiffSizeOverride
                                ? static_cast<uint32_t>(riffSizeOverride)
                                : static_cast<uint32_t>(out.size() - 8 - trailing.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

std::vector<StereoFrame> ZeroFrames(size_t count) {
  return std::vector<StereoFrame>(count, StereoFrame{0, 0});
}

std::vector<StereoFrame> ToneFrames(size_t count, int16_t left, int16_t right) {
  return std::vector<StereoFrame>(count, StereoFrame{left, right});
}

void Append(std::vector<StereoFrame>& to, const std::vector<StereoFrame>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return static_cast<int32_t>(value);
}

uint16_t ReadUInt16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::vector<uint8_t> FrameBytes(const std::vector<StereoFrame>& frames) {
  std::vector<uint8_t> out(4 * frames.size());
  // Copies memory as it stands, so StereoFrame must be exactly 4 bytes, and the result is in file
  // order only on a little-endian host.
  if (!frames.empty()) std::memcpy(out.data(), frames.data(), out.size());
  return out;
}

std::vector<StereoFrame> PatternFrames(size_t count, uint32_t seed) {
  std::vector<StereoFrame> frames(count);
  uint32_t state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // Left lies in 0..32766 and right in -32766..0; a high half of 40000 gives a left of 7233.
    const int32_t left = static_cast<int32_t>(state >> 16) % 32767;
    const int32_t right = -(static_cast<int32_t>((state >> 1) & 0x7FFF) % 32767);
    frames[i] = StereoFrame{static_cast<int16_t>(left), static_cast<int16_t>(right)};
  }
  return frames;
}

void PutInt32(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
}

// The array type admits a four-character literal; its terminating zero is not written.
void PutId(std::vector<uint8_t>& bytes, size_t offset, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(id[i]);
}

}  // namespace quorvel::test
