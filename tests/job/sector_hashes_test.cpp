// SPDX-License-Identifier: MIT
// Sector hashes: every state an interruption can leave a sector of a scaling in place in is
// finished to the scaled sector, and any other is refused.

#include "job/sector_hashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "job/edit_journal.h"

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

struct ScalingCase {
  const char* name;
  SampleFormat format;
  int64_t gain;
  double floatGain;
  std::vector<size_t> tears;  // bytes written of the second sector
};

class SectorHashesTest : public testing::TestWithParam<ScalingCase> {};

// Two sectors and a short one of random samples (finite floats), before and after the scaling.
void MakeSectors(const ScalingCase& scaling, Bytes& before, Bytes& after) {
  std::mt19937 random(7);
  before.resize(2 * kSectorBytes + 64);
  for (size_t i = 0; i < before.size(); i += 4) {
    uint32_t word = random();
    if (scaling.format.IsFloat()) {
      float value = static_cast<float>(static_cast<int32_t>(word)) / 4e9f;
      std::memcpy(&word, &value, 4);
    } else {
      word >>= 1;  // the gains leave every sample in range
    }
    std::memcpy(before.data() + i, &word, 4);
  }
  after = before;
  const SectorScaler scaler{scaling.format, scaling.gain, scaling.floatGain};
  scaler.Scale(after.data(), after.size() / static_cast<size_t>(scaling.format.bytesPerSample));
}

TEST_P(SectorHashesTest, EveryInterruptedStateIsFinishedAndAnyOtherRefused) {
  const ScalingCase& scaling = GetParam();
  Bytes before;
  Bytes after;
  MakeSectors(scaling, before, after);
  std::vector<SectorHash> hashes;
  HashSectors(before, after, hashes);
  ASSERT_EQ(hashes.size(), 3u);
  const SectorScaler scaler{scaling.format, scaling.gain, scaling.floatGain};
  const auto finishes = [&](Bytes bytes, size_t diskSplit) {
    return ResolveSectors(bytes, hashes, scaler, diskSplit) && bytes == after;
  };
  EXPECT_TRUE(finishes(before, 0));
  EXPECT_TRUE(finishes(after, 0));
  for (const size_t written : scaling.tears) {
    SCOPED_TRACE("torn after " + std::to_string(written) + " bytes");
    Bytes torn = after;
    std::copy(before.begin() + kSectorBytes + written, before.end(),
              torn.begin() + kSectorBytes + written);
    EXPECT_TRUE(finishes(torn, 0));
  }
  // A power cut: each disk sector as before or after, the disk's boundary 44 bytes into ours.
  Bytes halves = after;
  std::copy(before.begin(), before.begin() + 468, halves.begin());
  std::copy(before.begin() + kSectorBytes + 468, before.end(), halves.begin() + kSectorBytes + 468);
  EXPECT_TRUE(finishes(halves, 468));
  Bytes otherHalves = before;  // the first disk sector as after, the second as before
  std::copy(after.begin(), after.begin() + 468, otherHalves.begin());
  std::copy(after.begin() + kSectorBytes, after.begin() + kSectorBytes + 468,
            otherHalves.begin() + kSectorBytes);
  EXPECT_TRUE(finishes(otherHalves, 468));

  Bytes changed = before;
  changed[kSectorBytes + 100] ^= 0x10;
  Bytes otherWay = before;  // as after first, then before: no interruption leaves that
  std::copy(after.begin() + kSectorBytes + 300, after.end(), otherWay.begin() + kSectorBytes + 300);
  for (Bytes neither : {changed, otherWay}) {
    EXPECT_FALSE(ResolveSectors(neither, hashes, scaler, 468));
  }
  Bytes tooFew(before.begin(), before.begin() + kSectorBytes);
  EXPECT_FALSE(ResolveSectors(tooFew, hashes, scaler, 0));
}

constexpr SampleFormat kInt16{SampleKind::kSignedInt, 2, 2};
constexpr SampleFormat kInt32{SampleKind::kSignedInt, 4, 2};
constexpr SampleFormat kFloat32{SampleKind::kFloat, 4, 2};

// With "safe against power loss" only a scaling in place by sector hashes syncs its audio once,
// and so keeps short blocks; every other pass syncs each block.
TEST(SyncsEveryBlockTest, AllButAScalingInPlaceBySectorHashes) {
  constexpr SampleFormat kInt24{SampleKind::kSignedInt, 3, 2};
  EXPECT_FALSE(SyncsEveryBlock(kInt16, 44, 0, true));
  EXPECT_FALSE(SyncsEveryBlock(kFloat32, 80, 0, true));
  EXPECT_TRUE(SyncsEveryBlock(kInt16, 44, 0, false));    // no scaling: nothing to hash
  EXPECT_TRUE(SyncsEveryBlock(kInt16, 44, 6000, true));  // moved: copies
  EXPECT_TRUE(SyncsEveryBlock(kInt24, 44, 0, true));     // a sample may span two sectors
  EXPECT_TRUE(SyncsEveryBlock(kInt16, 45, 0, true));     // a sample across a disk sector
}

// A gain of at least unity: the table holds the hashes before the scaling only, and a sector as
// after is told by scaling it back (GainInverse).
struct InverseCase {
  const char* name;
  SampleFormat format;
  int64_t gain;
};

class InverseSectorsTest : public testing::TestWithParam<InverseCase> {};

// Two sectors and a short one of random samples that the gain keeps within range.
Bytes QuietSamples(const InverseCase& scaling) {
  std::mt19937_64 random(11);
  const int bits = 8 * scaling.format.bytesPerSample;
  const int64_t largest = (((int64_t{1} << (bits - 1)) - 1) * 8192) / scaling.gain;
  Bytes bytes;
  while (bytes.size() < 2 * kSectorBytes + 64) {
    int64_t sample =
        static_cast<int64_t>(random() % static_cast<uint64_t>(2 * largest + 1)) - largest;
    if (bits == 8) sample += 128;
    for (int i = 0; i < scaling.format.bytesPerSample; ++i) {
      bytes.push_back(static_cast<unsigned char>(static_cast<uint64_t>(sample) >> (8 * i)));
    }
  }
  return bytes;
}

TEST_P(InverseSectorsTest, EveryInterruptedStateIsFinishedAndAnyOtherRefused) {
  const InverseCase& scaling = GetParam();
  const SectorScaler scaler{scaling.format, scaling.gain, 1.0};
  const GainInverse inverse(scaling.format, scaling.gain);
  const Bytes before = QuietSamples(scaling);
  Bytes after = before;
  scaler.Scale(after.data(), after.size() / static_cast<size_t>(scaling.format.bytesPerSample));
  ASSERT_TRUE(after != before);
  std::vector<uint64_t> hashes;
  HashEachSector(before, hashes);
  const auto finishes = [&](Bytes bytes, size_t diskSplit) {
    return ResolveSectorsByInverse(bytes, hashes, scaler, inverse, diskSplit) && bytes == after;
  };
  EXPECT_TRUE(finishes(before, 0));
  EXPECT_TRUE(finishes(after, 0));
  // A write that stopped after any byte of the second sector.
  for (size_t written = 1; written < kSectorBytes; ++written) {
    Bytes torn = after;
    std::copy(before.begin() + kSectorBytes + written, before.end(),
              torn.begin() + kSectorBytes + written);
    ASSERT_TRUE(finishes(torn, 0)) << "torn after " << written << " bytes";
  }
  // A power cut: each disk sector as before or after, the disk's boundary 44 bytes into ours.
  Bytes halves = after;
  std::copy(before.begin(), before.begin() + 468, halves.begin());
  std::copy(before.begin() + kSectorBytes + 468, before.end(), halves.begin() + kSectorBytes + 468);
  EXPECT_TRUE(finishes(halves, 468));
  Bytes otherHalves = before;
  std::copy(after.begin(), after.begin() + 468, otherHalves.begin());
  std::copy(after.begin() + kSectorBytes, after.begin() + kSectorBytes + 468,
            otherHalves.begin() + kSectorBytes);
  EXPECT_TRUE(finishes(otherHalves, 468));

  Bytes changed = after;
  changed[kSectorBytes + 100] ^= 0x10;
  Bytes otherWay = before;  // as after from byte 300 on, as before up to it: no write does that
  std::copy(after.begin() + kSectorBytes + 300, after.end(), otherWay.begin() + kSectorBytes + 300);
  for (Bytes neither : {changed, otherWay}) {
    EXPECT_FALSE(ResolveSectorsByInverse(neither, hashes, scaler, inverse, 468));
  }
}

constexpr SampleFormat kUInt8{SampleKind::kUnsignedInt, 1, 2};

INSTANTIATE_TEST_SUITE_P(Gains, InverseSectorsTest,
                         testing::Values(InverseCase{"Int16Raised", kInt16, 8193},
                                         InverseCase{"Int16By3dB", kInt16, 11585},
                                         InverseCase{"Int16QuietFile", kInt16, 8192 * 300},
                                         InverseCase{"Int32By3dB", kInt32, 11585},
                                         InverseCase{"Int32QuietFile", kInt32, int64_t{8192} << 20},
                                         InverseCase{"UInt8By6dB", kUInt8, 16384}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Formats, SectorHashesTest,
    testing::Values(ScalingCase{"Int16", kInt16, 12000, 1.0, {1, 2, 3, 255, 300, 511}},
                    ScalingCase{"Int32", kInt32, 12000, 1.0, {1, 2, 3, 4, 5, 6, 7}},
                    ScalingCase{"Float32", kFloat32, 0, 1.37, {1, 2, 3, 4, 7}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace quorvel
