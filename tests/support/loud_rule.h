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

// One sample as the rules read it, from its bytes apart from the engine: an integer (8 bits: the
// byte - 128) of `bytes` bytes, or a float of 4 or 8.
int64_t IntegerSampleByRule(const unsigned char* at, int32_t bytes);
double FloatSampleByRule(const unsigned char* at, int32_t bytes);

// Writes one sample of the format: an integer value (8 bits stored + 128), or a float.
void PutIntegerSample(unsigned char* at, const SampleFormat& format, int64_t value);
void PutFloatSample(unsigned char* at, const SampleFormat& format, double value);

}  // namespace quorvel::test
