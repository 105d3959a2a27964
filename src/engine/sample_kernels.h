#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The per-sample loops of the level passes, kept apart so that they vectorize.

// Lowers minSample and raises maxSample to cover samples[0..count).
void ExtendSampleRange(const int16_t* samples, size_t count, int16_t& minSample,
                       int16_t& maxSample);

// Replaces every sample s by (s * gain) >> 13, rounding toward minus infinity.
void ScaleSamples(int16_t* samples, size_t count, int32_t gain);

}  // namespace quorvel
