// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/sample_format.h"

namespace quorvel {

// The gain, in units of 1/8192, that normalizes integer samples of `format` whose peak is `peak`
// (0 to full scale + 1) to `target` of full scale (0 < target <= 1); a sample s becomes
// (s * gain) >> 13. 16 bits, and silence: 2^(12 + B) * target / (peak + 1), rounded down, as
// the 16-bit rule always was. 8, 24 and 32 bits: 2^13 * F * target / peak in double, in that
// order, rounded down: the largest gain for which peak * gain stays within 2^13 * F * target, so
// that no sample passes full scale and one run reaches the target (the + 1 of the 16-bit rule
// falls up to a decibel short on a small 8-bit peak).
int64_t IntegerNormalizationGain(const SampleFormat& format, int64_t peak, double target);

// The peak, max(-low', high'), of samples from `low` to `high` once each is scaled by `gain`
// ((s * gain) >> 13). The scaling keeps the order of the samples, so the scaled extremes are
// the extremes scaled.
int64_t ScaledPeak(int64_t low, int64_t high, int64_t gain);

}  // namespace quorvel
