// SPDX-License-Identifier: MIT
#include "engine/normalization_gain.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

int64_t IntegerNormalizationGain(const SampleFormat& format, int64_t peak, double target) {
  if (format.BitsPerSample() == 16 || peak == 0) {
    const long double numerator = std::ldexp(1.0L, 12 + format.BitsPerSample());
    return static_cast<int64_t>(std::floor(numerator * target / (peak + 1)));
  }
  // Every factor is exact in double but the target; the product and the quotient round once
  // each, never by enough to let a sample of the peak pass full scale.
  const double unityFullScale = 8192.0 * static_cast<double>(format.FullScale());
  return static_cast<int64_t>(std::floor(unityFullScale * target / static_cast<double>(peak)));
}

int64_t ScaledPeak(int64_t low, int64_t high, int64_t gain) {
  // Up to 2^31 * 2^44: 128 bits, and >> on a negative value rounds toward minus infinity.
  const auto scaled = [gain](int64_t s) {
    return static_cast<int64_t>((static_cast<__int128>(s) * gain) >> 13);
  };
  return std::max(-scaled(low), scaled(high));
}

}  // namespace quorvel
