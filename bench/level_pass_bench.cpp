// SPDX-License-Identifier: MIT
// The two whole-audio passes of the engine on a file in the page cache.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "bench_file.h"
#include "engine/wav_file.h"

namespace quorvel::bench {
namespace {

SynthShape Track(int64_t seconds) {
  SynthShape shape;
  shape.leadSilenceFrames = Seconds(1.5);
  shape.musicFrames = Seconds(static_cast<double>(seconds) - 4);
  shape.tailSilenceFrames = Seconds(2.5);
  return shape;
}

void OpenOrFail(WavFile& wav, const std::string& path) {
  if (wav.Open(path) != OpenResult::kOk) throw std::runtime_error("cannot open " + path);
}

void BM_MeasurePeak(benchmark::State& state) {
  const BenchFile file(Track(state.range(0)));
  NullHost host;
  WavFile wav(&host);
  for (auto _ : state) {
    OpenOrFail(wav, file.Path());
    wav.MeasurePeak();
    benchmark::DoNotOptimize(wav.Peak());
    wav.CloseUnchanged();
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_MeasurePeak)->Arg(60)->Arg(600)->Arg(3600)->Unit(benchmark::kMillisecond);

// RewriteData alone (the peak is measured outside the timed region): arg 0 is the seconds of
// audio, arg 1 what the pass does (0 compact, 1 normalize in place, 2 normalize and compact).
void BM_RewriteData(benchmark::State& state) {
  const BenchFile file(Track(state.range(0)));
  const int64_t mode = state.range(1);
  NullHost host;
  WavFile wav(&host);
  for (auto _ : state) {
    state.PauseTiming();
    file.Restore();
    OpenOrFail(wav, file.Path());
    if (mode != 1) wav.SkipStart(static_cast<int32_t>(Seconds(1.5)));
    wav.MeasurePeak();
    state.ResumeTiming();
    wav.RewriteData(mode != 0, 1.0);
    state.PauseTiming();
    wav.CloseUnchanged();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_RewriteData)
    ->ArgsProduct({{60, 600, 3600}, {0, 1, 2}})
    ->ArgNames({"seconds", "mode"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::bench
