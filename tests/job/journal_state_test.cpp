// SPDX-License-Identifier: MIT
// The edited file's state as a journal stores it: every field of the engine's state comes back,
// and each lies where a journal of format 12 (which stored the engine's own type) holds it, so
// that a journal an earlier build left is read the same.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "job/journal_format.h"

namespace quorvel {
namespace {

// An RF64 file of 64-bit floats in 6 channels, every field set to a value of its own.
WavFile::EditState SomeState() {
  WavFile::EditState state{};
  state.header = {{'R', 'F', '6', '4'},
                  0xFFFFFFFFu,
                  {'W', 'A', 'V', 'E'},
                  {'f', 'm', 't', ' '},
                  40,
                  kFormatTagExtensible,
                  6,
                  96000,
                  96000 * 48,
                  48,
                  64};
  state.dataChunk = {{'d', 'a', 't', 'a'}, 0xFFFFFFFFu};
  state.dataOffset = 0x0102030405060708;
  state.frames = 123456789012;
  state.format = SampleFormatRecord::Of({SampleKind::kFloat, 8, 6});
  state.gain = -77;
  state.floatGain = 0.7071067811865476;
  for (size_t i = 0; i < state.extension.size(); ++i) {
    state.extension[i] = static_cast<unsigned char>(0xA0 + i);
  }
  return state;
}

void ExpectSameState(const WavFile::EditState& a, const WavFile::EditState& b) {
  EXPECT_EQ(std::memcmp(&a.header, &b.header, sizeof a.header), 0);
  EXPECT_EQ(std::memcmp(&a.dataChunk, &b.dataChunk, sizeof a.dataChunk), 0);
  EXPECT_EQ(a.dataOffset, b.dataOffset);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.format.Format(), b.format.Format());
  EXPECT_EQ(a.gain, b.gain);
  EXPECT_EQ(a.floatGain, b.floatGain);
  EXPECT_EQ(a.extension, b.extension);
}

TEST(JournalState, EveryFieldOfTheStateComesBack) {
  const WavFile::EditState state = SomeState();
  ExpectSameState(JournalState::Of(state).ToEditState(), state);
}

void PutLittleEndian(std::vector<unsigned char>& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

// The 120 bytes of SomeState() as a journal of format 12 lays them out, by hand: the RIFF header
// (36 bytes) and the data chunk's header at 0 and 36, then little-endian dataOffset at 48, frames
// at 56, the sample kind at 64, bytes per sample at 68, channels at 72, the gain at 80, the float
// gain at 88 and the fmt extension at 96; the bytes between them are 0.
std::vector<unsigned char> Format12Bytes() {
  const WavFile::EditState state = SomeState();
  std::vector<unsigned char> bytes(120, 0);
  std::memcpy(bytes.data(), &state.header, 36);
  std::memcpy(bytes.data() + 36, &state.dataChunk, 8);
  PutLittleEndian(bytes, 48, 0x0102030405060708, 8);
  PutLittleEndian(bytes, 56, 123456789012, 8);
  bytes[64] = static_cast<unsigned char>(SampleKind::kFloat);
  PutLittleEndian(bytes, 68, 8, 4);
  PutLittleEndian(bytes, 72, 6, 4);
  PutLittleEndian(bytes, 80, static_cast<uint64_t>(int64_t{-77}), 8);
  std::memcpy(bytes.data() + 88, &state.floatGain, 8);
  std::memcpy(bytes.data() + 96, state.extension.data(), 24);
  return bytes;
}

TEST(JournalState, ItIsStoredAsAFormat12JournalHoldsIt) {
  const JournalState stored = JournalState::Of(SomeState());
  std::vector<unsigned char> bytes(sizeof stored);
  std::memcpy(bytes.data(), &stored, sizeof stored);
  EXPECT_EQ(bytes, Format12Bytes());
}

// A journal an earlier build left reads the same.
TEST(JournalState, TheStateOfAFormat12JournalReadsTheSame) {
  const std::vector<unsigned char> bytes = Format12Bytes();
  JournalState read{};
  ASSERT_EQ(bytes.size(), sizeof read);
  std::memcpy(&read, bytes.data(), sizeof read);
  ExpectSameState(read.ToEditState(), SomeState());
}

}  // namespace
}  // namespace quorvel
