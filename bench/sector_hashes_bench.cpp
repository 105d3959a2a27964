// SPDX-License-Identifier: MIT
// Recovery of a scaling in place by sector hashes: the time to resolve one sector of the audio as
// an interruption left it, per format and state.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "job/sector_hashes.h"

namespace quorvel::bench {
namespace {

constexpr size_t kSectors = 64;
constexpr size_t kDiskSplit = 468;  // audio at byte 44: a disk sector starts 468 bytes in

struct Scaling {
  SampleFormat format;
  int64_t gain;
  double floatGain;
};

constexpr Scaling kScalings[] = {
    {{SampleKind::kSignedInt, 2, 2}, 12000, 1.0},
    {{SampleKind::kSignedInt, 4, 2}, 12000, 1.0},
    {{SampleKind::kFloat, 4, 2}, 0, 1.37},
};

// Arg 0: the format (16-bit, 32-bit integers, 32-bit floats). Arg 1: what each sector holds: 0 as
// before the scaling, 1 its first disk sector as after and the second as before (a power cut), 2
// a write torn inside a sample 302 bytes in.
void BM_ResolveSectors(benchmark::State& state) {
  const Scaling& scaling = kScalings[state.range(0)];
  const SectorScaler scaler{scaling.format, scaling.gain, scaling.floatGain};
  std::vector<unsigned char> before(kSectors * kSectorBytes);
  std::mt19937 random(5);
  for (size_t i = 0; i < before.size(); i += 4) {
    uint32_t word = random();
    if (scaling.format.IsFloat()) {
      const float value = static_cast<float>(static_cast<int32_t>(word)) / 8e9f;
      std::memcpy(&word, &value, 4);
    } else {
      word = static_cast<uint32_t>(static_cast<int32_t>(word) >> 2);  // a quarter of full scale
    }
    std::memcpy(before.data() + i, &word, 4);
  }
  std::vector<unsigned char> after = before;
  scaler.Scale(after.data(), after.size() / static_cast<size_t>(scaling.format.bytesPerSample));
  std::vector<SectorHash> hashes;
  HashSectors(before, after, hashes);
  const size_t scaledBytes = state.range(1) == 1 ? kDiskSplit : 302;
  std::vector<unsigned char> left = before;
  if (state.range(1) != 0) {
    for (size_t at = 0; at < left.size(); at += kSectorBytes) {
      std::memcpy(left.data() + at, after.data() + at, scaledBytes);
    }
  }
  std::vector<unsigned char> bytes(left.size());
  for (auto _ : state) {
    bytes = left;
    if (!ResolveSectors(bytes, hashes, scaler, kDiskSplit)) state.SkipWithError("not resolved");
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSectors));
}
BENCHMARK(BM_ResolveSectors)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

}  // namespace
}  // namespace quorvel::bench
