// SPDX-License-Identifier: MIT
// The level-pass kernels of every sample format on a buffer in the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/format_kernels.h"
#include "engine/sample_kernels.h"

namespace quorvel::bench {
namespace {

constexpr SampleFormat kFormats[] = {
    {SampleKind::kSignedInt, 2, 2}, {SampleKind::kSignedInt, 3, 2}, {SampleKind::kSignedInt, 4, 2},
    {SampleKind::kFloat, 4, 2},     {SampleKind::kFloat, 8, 2},
};

// Arg 0 is the format (16, 24, 32-bit integers, 32, 64-bit floats), arg 1 the instruction set
// (0 portable, 1 SSE2, 2 AVX2), in use for the benchmark's lifetime.
class Setup {
 public:
  explicit Setup(benchmark::State& state)
      : format(kFormats[state.range(0)]), previous_(ActiveKernelSet()) {
    const auto set = static_cast<KernelSet>(state.range(1));
    if (UseKernelSet(set) != set) state.SkipWithError("instruction set not available");
    // 1 MiB of samples at a quarter of full scale.
    const size_t count = (1 << 20) / static_cast<size_t>(format.bytesPerSample);
    bytes.resize(count * static_cast<size_t>(format.bytesPerSample));
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-0.25, 0.25);
    for (size_t i = 0; i < count; ++i) {
      unsigned char* at = &bytes[i * static_cast<size_t>(format.bytesPerSample)];
      const double v = value(random);
      if (format.IsFloat()) {
        const float single = static_cast<float>(v);
        if (format.bytesPerSample == 4)
          std::memcpy(at, &single, 4);
        else
          std::memcpy(at, &v, 8);
      } else {
        const auto s = static_cast<int64_t>(v * static_cast<double>(format.FullScale()));
        for (int32_t b = 0; b < format.bytesPerSample; ++b)
          at[b] = static_cast<unsigned char>(s >> (8 * b));
      }
    }
  }
  ~Setup() { UseKernelSet(previous_); }
  size_t Count() const { return bytes.size() / static_cast<size_t>(format.bytesPerSample); }

  SampleFormat format;
  std::vector<unsigned char> bytes;

 private:
  KernelSet previous_;
};

void BM_ExtendRange(benchmark::State& state) {
  Setup setup(state);
  if (state.error_occurred()) return;
  for (auto _ : state) {
    SampleRange range;
    ExtendRange(setup.bytes.data(), setup.Count(), setup.format, range);
    benchmark::DoNotOptimize(range);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.bytes.size()));
}
BENCHMARK(BM_ExtendRange)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}});

// Unity gain keeps the buffer's values from one iteration to the next; the loops do the same
// work for every gain.
void BM_ScaleFormatSamples(benchmark::State& state) {
  Setup setup(state);
  if (state.error_occurred()) return;
  for (auto _ : state) {
    if (setup.format.IsFloat()) {
      ScaleFloatSamples(setup.bytes.data(), setup.Count(), setup.format, 1.0);
    } else {
      ScaleIntegerSamples(setup.bytes.data(), setup.Count(), setup.format, 8192);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(setup.bytes.size()));
}
BENCHMARK(BM_ScaleFormatSamples)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}});

}  // namespace
}  // namespace quorvel::bench
