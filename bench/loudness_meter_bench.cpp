// SPDX-License-Identifier: MIT
// The loudness pass on a file in the page cache, by the threads it may use: the loudness is one
// thread's work from the first frame to the last, the true peak is shared out block by block.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench_file.h"
#include "engine/loudness_pass.h"
#include "engine/wav_file.h"

namespace quorvel::bench {
namespace {

// Arg 0: the seconds of audio; arg 1: the threads; arg 2: 1 for the integrated loudness and the
// true peak, 0 for the true peak of a scaled copy alone (the peak mode's check).
void BM_MeasureLoudness(benchmark::State& state) {
  SynthShape shape;
  shape.musicFrames = Seconds(static_cast<double>(state.range(0)));
  const BenchFile file(shape);
  WavFile wav;
  LoudnessPassOptions options;
  options.threads = static_cast<int32_t>(state.range(1));
  options.integrated = state.range(2) == 1;
  if (!options.integrated) options.scaling = PassScaling{12288, 1.0};
  for (auto _ : state) {
    if (wav.Open(file.Path(), FileAccess::kReadOnly) != OpenResult::kOk) {
      throw std::runtime_error("cannot open " + file.Path());
    }
    benchmark::DoNotOptimize(MeasureLoudness(wav, options).Reading().truePeak);
    wav.CloseUnchanged();
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_MeasureLoudness)
    ->Args({600, 1, 1})
    ->Args({600, 2, 1})
    ->Args({600, 4, 1})
    ->Args({600, 8, 1})
    ->Args({600, 1, 0})
    ->Args({600, 8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorvel::bench
