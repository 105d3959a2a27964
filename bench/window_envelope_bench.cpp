// SPDX-License-Identifier: MIT
// The picture of one end: the envelope of a 10-second scan window of music in 400 columns, in
// each sample format and instruction set. A file's two ends are twice this.
#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "bench_kernel_set.h"
#include "job/window_envelope.h"
#include "wav_synth.h"

namespace quorvel::bench {
namespace {

constexpr size_t kWindowFrames = 441000;

struct PictureCase {
  const char* name;
  SampleFormat format;
};

constexpr PictureCase kPictureCases[] = {
    {"u8x2", {SampleKind::kUnsignedInt, 1, 2}}, {"s16x1", {SampleKind::kSignedInt, 2, 1}},
    {"s16x2", {SampleKind::kSignedInt, 2, 2}},  {"s24x2", {SampleKind::kSignedInt, 3, 2}},
    {"s24x6", {SampleKind::kSignedInt, 3, 6}},  {"s32x2", {SampleKind::kSignedInt, 4, 2}},
    {"f32x2", {SampleKind::kFloat, 4, 2}},      {"f64x2", {SampleKind::kFloat, 8, 2}},
};

// The 16-bit music of SynthMusic in the case's format: the same waveform at its full scale.
std::vector<unsigned char> MusicWindow(const SampleFormat& format) {
  const std::vector<StereoFrame> music = SynthMusic(kWindowFrames, 16384, 3);
  const auto size = static_cast<size_t>(format.bytesPerSample);
  std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesOf(kWindowFrames)));
  for (size_t f = 0; f < kWindowFrames; ++f) {
    for (int32_t c = 0; c < format.channels; ++c) {
      const int16_t s = c % 2 == 0 ? music[f].left : music[f].right;
      unsigned char* at = bytes.data() + f * static_cast<size_t>(format.BytesPerFrame()) + c * size;
      if (format.IsFloat()) {
        const double value = s / 32768.0;
        const auto single = static_cast<float>(value);
        std::memcpy(at, size == 4 ? static_cast<const void*>(&single) : &value, size);
        continue;
      }
      const int64_t value =
          format.bytesPerSample == 1 ? (s >> 8) + 128 : int64_t{s} << (format.BitsPerSample() - 16);
      for (size_t k = 0; k < size; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
    }
  }
  return bytes;
}

// Arg 0 the format (kPictureCases), arg 1 the instruction set (0 portable, 1 SSE2, 2 AVX2).
void BM_WindowPicture(benchmark::State& state) {
  const PictureCase& c = kPictureCases[state.range(0)];
  const BenchKernelSet kernels(state, 1);
  if (!kernels.Active()) return;
  state.SetLabel(c.name);
  const std::vector<unsigned char> bytes = MusicWindow(c.format);
  const MemoryWindow window(bytes, c.format);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PictureOfWindow(window, 0, 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_WindowPicture)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kPictureCases) - 1, 1), {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel::bench
