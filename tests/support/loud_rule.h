// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/format_kernels.h"
#include "engine/sample_format.h"

namespace quorvel::test {

// The README's rule for analog silence, written out apart from the engine: a frame of C channels
// is loud when 2 * (the sum of its squared samples) is at least C * T * T, where squaredLevel
// holds T * T. Integers (8 bits: the byte - 128) exactly, floats in double summed in channel
// order; a frame with a NaN is loud.
bool IsLoudByRule(const unsigned char* frame, const SampleFormat& format,
                  const LoudEnergy& squaredLevel);

// Writes one sample of the format: an integer value (8 bits stored + 128), or a float.
void PutIntegerSample(unsigned char* at, const SampleFormat& format, int64_t value);
void PutFloatSample(unsigned char* at, const SampleFormat& format, double value);

}  // namespace quorvel::test
