// SPDX-License-Identifier: MIT
#include "support/loud_rule.h"

#include <cmath>
#include <cstring>

namespace quorvel::test {

// Decides from raw sample bytes whether a frame is loud, and writes single samples in the same
// encoding. IsLoudByRule decodes channel by channel and compares energies, with no division or
// root that would round. No state is kept between calls.
int64_t IntegerSampleByRule(const unsigned char* at, int32_t bytes) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < bytes; ++i) bits |= uint64_t{at[i]} << (8 * i);
  if (bytes == 1) return static_cast<int64_t>(bits) - 128;
  const uint64_t sign = uint64_t{1} << (8 * bytes - 1);
  // Flipping the sign bit and then subtracting its weight extends the sign: 0xFFFE becomes 0x7FFE,
  // and minus 0x8000 that is -2.
  return static_cast<int64_t>(bits ^ sign) - static_cast<int64_t>(sign);
}

double FloatSampleByRule(const unsigned char* at, int32_t bytes) {
  if (bytes == 4) {
    float single;
    std::memcpy(&single, at, 4);
    return single;
  }
  double value;
  std::memcpy(&value, at, 8);
  return value;
}

bool IsLoudByRule(const unsigned char* frame, const SampleFormat& format,
                  const LoudEnergy& squaredLevel) {
  const int32_t size = format.bytesPerSample;
  if (format.IsFloat()) {
    double sum = 0.0;
    for (int32_t c = 0; c < format.channels; ++c) {
      const double s = FloatSampleByRule(frame + c * size, size);
      // Returns early because a NaN sum would make the comparison below false.
      if (std::isnan(s)) return true;
      sum += s * s;
    }
    return 2 * sum >= format.channels * squaredLevel.real;
  }
  // Two squares of -2^31 already sum to 2^63, one past what int64_t holds.
  __int128 sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    const __int128 s = IntegerSampleByRule(frame + c * size, size);
    sum += s * s;
  }
  return 2 * sum >= static_cast<__int128>(format.channels) * squaredLevel.integer;
}

void PutIntegerSample(unsigned char* at, const SampleFormat& format, int64_t value) {
  const auto bits = static_cast<uint64_t>(value + (format.bytesPerSample == 1 ? 128 : 0));
  for (int32_t i = 0; i < format.bytesPerSample; ++i) {
    at[i] = static_cast<unsigned char>(bits >> (8 * i));
  }
}

void PutFloatSample(unsigned char* at, const SampleFormat& format, double value) {
  if (format.bytesPerSample == 4) {
    const auto single = static_cast<float>(value);
    std::memcpy(at, &single, 4);
  } else {
    std::memcpy(at, &value, 8);
  }
}

}  // namespace quorvel::test
