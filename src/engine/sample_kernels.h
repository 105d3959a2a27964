// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The per-sample loops of the level passes over 16-bit samples, kept apart so that they
// vectorize (the zero-run search is in zero_run_kernels.h).

// Lowers minSample and raises maxSample to cover samples[0..count).
void ExtendSampleRange(const int16_t* samples, size_t count, int16_t& minSample,
                       int16_t& maxSample);

// Replaces every sample s by (s * gain) >> 13, rounding toward minus infinity, kept as its low
// 16 bits. The passes only use gains for which every result fits 16 bits.
void ScaleSamples(int16_t* samples, size_t count, int32_t gain);

// The instruction sets the kernels come in; all give the same results. By default the kernels
// use the best one that the processor runs.
enum class KernelSet { kPortable, kSse2, kAvx2 };

bool KernelSetAvailable(KernelSet set);
KernelSet ActiveKernelSet();
// Makes the kernels use `set` when the processor runs it (for tests and benchmarks); returns
// the set now in use.
KernelSet UseKernelSet(KernelSet set);

}  // namespace quorvel
