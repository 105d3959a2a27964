// SPDX-License-Identifier: MIT
// The checksums are XXH3's on every processor: a journal written where AVX2 is used must be read
// where it is not, and the other way round.

#include "platform/checksum.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <vector>

namespace quorvel {
namespace {

TEST(Checksum, IsTheLibrarysXxh3ForEverySizeAndSeed) {
  std::vector<unsigned char> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + 7);
  for (size_t size = 0; size <= bytes.size(); size += size < 600 ? 1 : 311) {
    EXPECT_EQ(SectorChecksum(bytes.data(), size), XXH3_64bits(bytes.data(), size)) << size;
    for (const uint64_t seed : {uint64_t{0}, uint64_t{0x9E3779B97F4A7C15}}) {
      EXPECT_EQ(Checksum64(bytes.data(), size, seed),
                XXH3_64bits_withSeed(bytes.data(), size, seed))
          << size;
    }
  }
}

}  // namespace
}  // namespace quorvel
