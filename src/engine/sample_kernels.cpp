// SPDX-License-Identifier: MIT
#include "engine/sample_kernels.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_X86_KERNELS 1
#endif

namespace quorvel {
namespace {

// The scaled sample: bits 13..28 of the exact product (so no overflow, whatever the gain).
int16_t ScaleOne(int16_t sample, int32_t gain) {
  return static_cast<int16_t>((static_cast<int64_t>(sample) * gain) >> 13);
}

// Plain enough for the compiler to vectorize it for whatever instruction set the caller has.
[[gnu::always_inline]] inline void ExtendRangeLoop(const int16_t* samples, size_t count,
                                                   int16_t& minSample, int16_t& maxSample) {
  int16_t low = minSample;
  int16_t high = maxSample;
  for (size_t i = 0; i < count; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
  minSample = low;
  maxSample = high;
}

#ifdef QUORVEL_X86_KERNELS

// The scaling with 16-bit multiplies only, 8 or 16 samples at a time. With the gain split into
// signed 16-bit halves, gain = high * 65536 + low, the product is s * low + (s * high) << 16:
// s * low is exact as its lower and upper 16 bits, and s * high only adds to the upper ones
// (modulo 2^16, which is all that reaches the kept bits). The kept bits 13..28 are then the top
// 3 bits of the lower half and the low 13 bits of the upper half.
struct GainHalves {
  int16_t high;
  int16_t low;
};

GainHalves SplitGain(int32_t gain) {
  const auto bits = static_cast<uint32_t>(gain);
  const auto low = static_cast<int16_t>(bits & 0xFFFF);
  const auto high = static_cast<int16_t>((bits - static_cast<uint32_t>(low)) >> 16);
  return {high, low};
}

size_t ScaleSse2(int16_t* samples, size_t count, GainHalves gain) {
  const __m128i low = _mm_set1_epi16(gain.low);
  const __m128i high = _mm_set1_epi16(gain.high);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* at = reinterpret_cast<__m128i*>(samples + i);
    const __m128i s = _mm_loadu_si128(at);
    const __m128i lower = _mm_mullo_epi16(s, low);
    const __m128i upper = _mm_add_epi16(_mm_mulhi_epi16(s, low), _mm_mullo_epi16(s, high));
    _mm_storeu_si128(at, _mm_or_si128(_mm_srli_epi16(lower, 13), _mm_slli_epi16(upper, 3)));
  }
  return i;
}

[[gnu::target("avx2")]] size_t ScaleAvx2(int16_t* samples, size_t count, GainHalves gain) {
  const __m256i low = _mm256_set1_epi16(gain.low);
  const __m256i high = _mm256_set1_epi16(gain.high);
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    auto* at = reinterpret_cast<__m256i*>(samples + i);
    const __m256i s = _mm256_loadu_si256(at);
    const __m256i lower = _mm256_mullo_epi16(s, low);
    const __m256i upper = _mm256_add_epi16(_mm256_mulhi_epi16(s, low), _mm256_mullo_epi16(s, high));
    _mm256_storeu_si256(at,
                        _mm256_or_si256(_mm256_srli_epi16(lower, 13), _mm256_slli_epi16(upper, 3)));
  }
  return i;
}

[[gnu::target("avx2")]] void ExtendRangeAvx2(const int16_t* samples, size_t count,
                                             int16_t& minSample, int16_t& maxSample) {
  ExtendRangeLoop(samples, count, minSample, maxSample);
}

#endif

KernelSet BestKernelSet() {
#ifdef QUORVEL_X86_KERNELS
  return __builtin_cpu_supports("avx2") ? KernelSet::kAvx2 : KernelSet::kSse2;
#else
  return KernelSet::kPortable;
#endif
}

KernelSet& ActiveSet() {
  static KernelSet active = BestKernelSet();
  return active;
}

}  // namespace

// Each set's processors also run the sets before it.
bool KernelSetAvailable(KernelSet set) {
  return set <= BestKernelSet();
}

KernelSet ActiveKernelSet() {
  return ActiveSet();
}

KernelSet UseKernelSet(KernelSet set) {
  if (KernelSetAvailable(set)) ActiveSet() = set;
  return ActiveSet();
}

void ExtendSampleRange(const int16_t* samples, size_t count, int16_t& minSample,
                       int16_t& maxSample) {
#ifdef QUORVEL_X86_KERNELS
  if (ActiveSet() == KernelSet::kAvx2) return ExtendRangeAvx2(samples, count, minSample, maxSample);
#endif
  ExtendRangeLoop(samples, count, minSample, maxSample);
}

void ScaleSamples(int16_t* samples, size_t count, int32_t gain) {
  size_t i = 0;
#ifdef QUORVEL_X86_KERNELS
  if (ActiveSet() == KernelSet::kAvx2) i = ScaleAvx2(samples, count, SplitGain(gain));
  if (ActiveSet() == KernelSet::kSse2) i = ScaleSse2(samples, count, SplitGain(gain));
#endif
  for (; i < count; ++i) samples[i] = ScaleOne(samples[i], gain);
}

}  // namespace quorvel
