// SPDX-License-Identifier: MIT
// A whole AnalyzeFile + ApplyPlan on a file in the page cache, with a host that shows nothing.
// The file is put back before each run, outside the timed region.
#include <benchmark/benchmark.h>

#include "bench_file.h"
#include "job/trim_job.h"

namespace quorvel::bench {
namespace {

enum JobKind { kTrimOnly, kTrimCompact, kNormalizeCompact };

TrimSettings SettingsFor(int64_t kind) {
  TrimSettings settings = DefaultSettings();
  settings.compactFile = kind != kTrimOnly;
  settings.normalize = kind == kNormalizeCompact;
  return settings;
}

void BM_TrimJob(benchmark::State& state) {
  SynthShape shape;
  shape.leadSilenceFrames = Seconds(1.5);
  shape.musicFrames = Seconds(static_cast<double>(state.range(0)) - 4);
  shape.tailSilenceFrames = Seconds(2.5);
  const BenchFile file(shape);
  const TrimSettings settings = SettingsFor(state.range(1));
  NullHost host;
  TrimJob job(host);
  for (auto _ : state) {
    state.PauseTiming();
    file.Restore();
    state.ResumeTiming();
    job.ProcessFile(file.Path(), settings);
    if (job.Plan().nothingChanged) state.SkipWithError("the job found nothing to do");
  }
  state.SetBytesProcessed(state.iterations() * file.Size());
}
BENCHMARK(BM_TrimJob)
    ->ArgsProduct({{60, 600}, {kTrimOnly, kTrimCompact, kNormalizeCompact}})
    ->ArgNames({"seconds", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::bench
