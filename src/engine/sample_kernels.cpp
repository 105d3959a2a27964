#include "engine/sample_kernels.h"

#include <algorithm>

namespace quorvel {

void ExtendSampleRange(const int16_t* samples, size_t count, int16_t& minSample,
                       int16_t& maxSample) {
  int16_t low = minSample;
  int16_t high = maxSample;
  for (size_t i = 0; i < count; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
  minSample = low;
  maxSample = high;
}

void ScaleSamples(int16_t* samples, size_t count, int32_t gain) {
  for (size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>((static_cast<int32_t>(samples[i]) * gain) >> 13);
  }
}

}  // namespace quorvel
