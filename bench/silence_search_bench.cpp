// SPDX-License-Identifier: MIT
// The silence search of one 10-second scan window, in its worst cases: no zero run anywhere, so
// the digital search examines every frame; with analog silence and quiet music the refinement
// examines every frame once more.
#include <benchmark/benchmark.h>

#include <vector>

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

}  // namespace
}  // namespace quorvel::bench
