// SPDX-License-Identifier: MIT
// The per-sample loops of the level passes on a buffer in the cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_kernel_set.h"
#include "engine/sample_kernels.h"
#include "wav_synth.h"

namespace quorvel::bench {
namespace {

std::vector<int16_t> MusicSamples(size_t bytes) {
  const std::vector<StereoFrame> frames = SynthMusic(bytes / 4, 16384, 7);
  const auto* first = reinterpret_cast<const int16_t*>(frames.data());
  return std::vector<int16_t>(first, first + 2 * frames.size());
}

// Arg 0 is the buffer size in bytes, arg 1 the instruction set (0 portable, 1 SSE2, 2 AVX2),
// in use for the benchmark's lifetime.

void BM_ExtendSampleRange(benchmark::State& state) {
  const BenchKernelSet scope(state, 1);
  if (state.error_occurred()) return;
  const std::vector<int16_t> samples = MusicSamples(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    int16_t low = 0;
    int16_t high = 0;
    ExtendSampleRange(samples.data(), samples.size(), low, high);
    benchmark::DoNotOptimize(low);
    benchmark::DoNotOptimize(high);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExtendSampleRange)->ArgsProduct({{64 << 10, 1 << 20}, {0, 1, 2}});

// Unity gain keeps the buffer's values from one iteration to the next; the loop does the same
// work for every gain.
void BM_ScaleSamples(benchmark::State& state) {
  const BenchKernelSet scope(state, 1);
  if (state.error_occurred()) return;
  std::vector<int16_t> samples = MusicSamples(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    ScaleSamples(samples.data(), samples.size(), 8192);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScaleSamples)->ArgsProduct({{64 << 10, 1 << 20}, {0, 1, 2}});

}  // namespace
}  // namespace quorvel::bench
