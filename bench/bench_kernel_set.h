// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/sample_kernels.h"

namespace quorvel::bench {

// Makes the kernels use the instruction set that the benchmark's argument `arg` names (0
// portable, 1 SSE2, 2 AVX2) for its lifetime; a set the processor doesn't run skips the
// benchmark.
class BenchKernelSet {
 public:
  BenchKernelSet(benchmark::State& state, int arg) : previous_(ActiveKernelSet()) {
    const auto set = static_cast<KernelSet>(state.range(arg));
    active_ = UseKernelSet(set) == set;
    if (!active_) state.SkipWithError("instruction set not available");
  }
  ~BenchKernelSet() { UseKernelSet(previous_); }
  BenchKernelSet(const BenchKernelSet&) = delete;
  BenchKernelSet& operator=(const BenchKernelSet&) = delete;

  bool Active() const { return active_; }

 private:
  KernelSet previous_;
  bool active_ = false;
};

}  // namespace quorvel::bench
