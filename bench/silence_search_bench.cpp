// SPDX-License-Identifier: MIT
// The silence search of one 10-second scan window, in its worst cases: no zero run anywhere, so
// the digital search examines every frame; with analog silence and quiet music the refinement
// examines every frame once more; an end of dithered silence in each sample format; RMS
// detection over an end whose every window is quiet, and the noise-floor hint of a noisy end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "bench_kernel_set.h"
#include "engine/sample_kernels.h"
#include "job/noise_floor_hint.h"
#include "job/silence_search.h"
#include "wav_synth.h"

namespace quorvel::bench {
namespace {

constexpr size_t kWindowFrames = 441000;

struct FolderCase {
  int16_t peak;
  bool digitalOnly;
};

// arg: 0 digital, 1 analog with every frame quiet.
FolderCase CaseOf(int64_t arg) {
  return arg == 0 ? FolderCase{16384, true} : FolderCase{20, false};
}

template <int32_t (*Search)(std::span<const StereoFrame>, const SilenceRule&)>
void BM_Search(benchmark::State& state) {
  const FolderCase c = CaseOf(state.range(0));
  const std::vector<StereoFrame> window = SynthMusic(kWindowFrames, c.peak, 3);
  SilenceRule rule;
  rule.minZeroRun = 88;
  rule.thresholdEnergy = 33 * 33;
  rule.digitalOnly = c.digitalOnly;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Search(window, rule));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(4 * kWindowFrames));
}

void BM_FindStartCut(benchmark::State& state) {
  BM_Search<FindStartCut>(state);
}
void BM_FindEndCut(benchmark::State& state) {
  BM_Search<FindEndCut>(state);
}
BENCHMARK(BM_FindStartCut)->ArgName("analog")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindEndCut)->ArgName("analog")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An end of dithered silence in each format: samples of -1, 0 or +1 step (floats: steps of
// 2^-15), so about a quarter of the stereo frames are zero but no run reaches the shortest zero
// run, and the digital search goes through the whole window.
struct DitherCase {
  const char* name;
  SampleFormat format;
};

constexpr DitherCase kDitherCases[] = {
    {"u8x2", {SampleKind::kUnsignedInt, 1, 2}}, {"s16x1", {SampleKind::kSignedInt, 2, 1}},
    {"s16x2", {SampleKind::kSignedInt, 2, 2}},  {"s24x2", {SampleKind::kSignedInt, 3, 2}},
    {"s24x6", {SampleKind::kSignedInt, 3, 6}},  {"s32x2", {SampleKind::kSignedInt, 4, 2}},
    {"f32x2", {SampleKind::kFloat, 4, 2}},      {"f64x2", {SampleKind::kFloat, 8, 2}},
};

void PutDitherSample(unsigned char* at, const SampleFormat& format, int step) {
  if (format.IsFloat()) {
    const double value = step / 32768.0;
    if (format.bytesPerSample == 4) {
      const auto single = static_cast<float>(value);
      std::memcpy(at, &single, sizeof single);
    } else {
      std::memcpy(at, &value, sizeof value);
    }
    return;
  }
  const int64_t value = format.bytesPerSample == 1 ? step + 128 : step;
  for (int32_t i = 0; i < format.bytesPerSample; ++i) {
    at[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
  }
}

std::vector<unsigned char> DitheredWindow(const SampleFormat& format) {
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(kWindowFrames)));
  std::mt19937 random(11);
  // Triangular dither: the sum of two uniform choices of -1/2 and +1/2 step.
  std::uniform_int_distribution<int> half(0, 1);
  for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(format.bytesPerSample)) {
    PutDitherSample(bytes.data() + at, format, half(random) + half(random) - 1);
  }
  return bytes;
}

// Arg 0 the format (kDitherCases), arg 1 the instruction set (0 portable, 1 SSE2, 2 AVX2). With
// analog silence every dithered frame is quiet, so the refinement examines the whole window too.
template <int32_t (*Search)(const MemoryWindow&, const SilenceRule&), bool kAnalog = false>
void DitheredSearch(benchmark::State& state) {
  const DitherCase& c = kDitherCases[state.range(0)];
  const BenchKernelSet kernels(state, 1);
  if (!kernels.Active()) return;
  state.SetLabel(c.name);
  const std::vector<unsigned char> bytes = DitheredWindow(c.format);
  const MemoryWindow window(bytes, c.format);
  SilenceRule rule;
  rule.minZeroRun = 88;
  rule.digitalOnly = !kAnalog;
  // -60 dB: 33 steps of 16 bits, 1 of 8 bits (its own scale rounds the level to 0, taken as 1).
  rule.thresholdEnergy = ThresholdEnergy(TrimSettings{}, c.format);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Search(window, rule));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWindowFrames));
}

void BM_DitheredStartCut(benchmark::State& state) {
  DitheredSearch<FindStartCut>(state);
}
void BM_DitheredEndCut(benchmark::State& state) {
  DitheredSearch<FindEndCut>(state);
}
void BM_AnalogDitheredStartCut(benchmark::State& state) {
  DitheredSearch<FindStartCut, true>(state);
}
BENCHMARK(BM_AnalogDitheredStartCut)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kDitherCases) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DitheredStartCut)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kDitherCases) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DitheredEndCut)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kDitherCases) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// RMS detection (a window of 20 ms) over a 10-second end of noise at -65 dB RMS, which no window
// reaches at -60 dB: every window of the end is judged. Arg 0 the format, arg 1 the instruction
// set.
constexpr DitherCase kRmsCases[] = {
    {"s16x2", {SampleKind::kSignedInt, 2, 2}}, {"s16x1", {SampleKind::kSignedInt, 2, 1}},
    {"s16x6", {SampleKind::kSignedInt, 2, 6}}, {"s24x2", {SampleKind::kSignedInt, 3, 2}},
    {"s32x2", {SampleKind::kSignedInt, 4, 2}}, {"f32x2", {SampleKind::kFloat, 4, 2}},
};

// Noise of `db` RMS (dB of full scale) over the window, then from `soundFrom` on a tone at -12 dB.
std::vector<unsigned char> NoisyWindow(const SampleFormat& format, double db, size_t soundFrom) {
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(kWindowFrames)));
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0.0, std::pow(10.0, db / 20));
  const double scale = format.IsFloat() ? 1.0 : static_cast<double>(format.FullScale());
  size_t at = 0;
  for (size_t frame = 0; frame < kWindowFrames; ++frame) {
    for (int32_t c = 0; c < format.channels;
         ++c, at += static_cast<size_t>(format.bytesPerSample)) {
      double value = noise(random);
      if (frame >= soundFrom) value += 0.25 * std::sin(0.05 * static_cast<double>(frame));
      if (format.IsFloat()) {
        const auto single = static_cast<float>(value);
        std::memcpy(bytes.data() + at, &single, sizeof single);
      } else {
        const auto integer = static_cast<int64_t>(std::llround(value * scale));
        for (int32_t i = 0; i < format.bytesPerSample; ++i) {
          bytes[at + i] = static_cast<unsigned char>(static_cast<uint64_t>(integer) >> (8 * i));
        }
      }
    }
  }
  return bytes;
}

void BM_RmsStartCut(benchmark::State& state) {
  const DitherCase& c = kRmsCases[state.range(0)];
  const BenchKernelSet kernels(state, 1);
  if (!kernels.Active()) return;
  state.SetLabel(c.name);
  const std::vector<unsigned char> bytes = NoisyWindow(c.format, -65.0, kWindowFrames);
  const MemoryWindow window(bytes, c.format);
  SilenceRule rule;
  rule.minZeroRun = 88;
  rule.digitalOnly = false;
  rule.thresholdEnergy = ThresholdEnergy(TrimSettings{}, c.format);
  rule.rmsWindow = 882;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindStartCut(window, rule));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWindowFrames));
}
BENCHMARK(BM_RmsStartCut)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kRmsCases) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// The hints of a 10-second start window of 16-bit stereo: 4 s of noise at -65 dB, then the sound,
// with analog silence at -60 dB (below the noise): the digital search, the search at the loudest
// level, the floor and the search at the level found. Arg: 0 frame by frame, 1 RMS detection.
void BM_FloorHint(benchmark::State& state) {
  const SampleFormat format = kCdFormat;
  const std::vector<unsigned char> bytes = NoisyWindow(format, -65.0, 4 * 44100);
  const MemoryWindow window(bytes, format);
  SilenceRule rule;
  rule.minZeroRun = 88;
  rule.digitalOnly = false;
  rule.thresholdEnergy = ThresholdEnergy(TrimSettings{}, format);
  rule.rmsWindow = state.range(0) == 1 ? 882 : 0;
  const HintRule hint{rule, TrimSettings{}.silenceLevel, 44100, false};
  const SearchedCut searched = SearchStartCut(window, rule);
  for (auto _ : state) {
    benchmark::DoNotOptimize(HintsAtStart(window, hint, searched));
  }
}
BENCHMARK(BM_FloorHint)->ArgName("rms")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel::bench
