// SPDX-License-Identifier: MIT
#include "engine/format_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/sample_bytes.h"
#include "engine/sample_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_X86_FORMAT_KERNELS 1
#endif

namespace quorvel {
namespace {

using sample_bytes::Load;
using sample_bytes::Store;

void PutIntegerSample(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  sample_bytes::PutSigned(at, bytesPerSample, value);
}

int64_t Square(int64_t value) {
  return value * value;
}

// A frame of C channels is loud when 2 * (the sum of its s * s) >= C * T * T, so that a level
// means the same for every channel count (for stereo: L * L + R * R >= T * T). The right side,
// worked out once for many frames, takes 128 bits: T * T may be any 64-bit value; a level of 0
// or less makes every frame loud.
unsigned __int128 IntegerFrameThreshold(const SampleFormat& format, int64_t squaredLevel) {
  if (squaredLevel <= 0) return 0;
  return static_cast<unsigned __int128>(format.channels) * static_cast<uint64_t>(squaredLevel);
}

double FloatFrameThreshold(const SampleFormat& format, double squaredLevel) {
  return format.channels * squaredLevel;
}

// Integer samples of up to 24 bits: twice the sum of 32 squares stays below 2^53.
bool IsLoudNarrow(const unsigned char* frame, const SampleFormat& format,
                  unsigned __int128 threshold) {
  int64_t sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    sum += Square(IntegerSampleAt(frame + c * format.bytesPerSample, format.bytesPerSample));
  }
  return static_cast<uint64_t>(2 * sum) >= threshold;
}

// 32-bit samples: a square reaches 2^62, so the sum of up to 32 of them needs 128 bits.
bool IsLoudWide(const unsigned char* frame, const SampleFormat& format,
                unsigned __int128 threshold) {
  unsigned __int128 sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    sum += static_cast<uint64_t>(Square(Load<int32_t>(frame + 4 * c)));
  }
  return 2 * sum >= threshold;
}

// In double, summed in channel order; a NaN anywhere makes the frame loud.
bool IsLoudFloat(const unsigned char* frame, const SampleFormat& format, double threshold) {
  double sum = 0.0;
  for (int32_t c = 0; c < format.channels; ++c) {
    const double s = FloatSampleAt(frame + c * format.bytesPerSample, format.bytesPerSample);
    if (std::isnan(s)) return true;
    sum += s * s;
  }
  return 2.0 * sum >= threshold;
}

template <typename IsLoud>
void MarkFrames(const unsigned char* frames, int32_t first, int32_t count, int32_t frameBytes,
                uint64_t* bits, IsLoud&& isLoud) {
  for (int32_t i = first; i < count; ++i) {
    if (isLoud(frames + static_cast<size_t>(i) * static_cast<size_t>(frameBytes))) {
      bits[i / 64] |= uint64_t{1} << (i % 64);
    }
  }
}

template <typename Sample>
void ExtendIntegerRange(const unsigned char* samples, size_t count, SampleRange& range) {
  Sample low = static_cast<Sample>(range.low);
  Sample high = static_cast<Sample>(range.high);
  for (size_t i = 0; i < count; ++i) {
    const Sample s = Load<Sample>(samples + i * sizeof(Sample));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  range.low = low;
  range.high = high;
}

void Extend8BitRange(const unsigned char* samples, size_t count, SampleRange& range) {
  unsigned char low = static_cast<unsigned char>(range.low + 128);
  unsigned char high = static_cast<unsigned char>(range.high + 128);
  for (size_t i = 0; i < count; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
  range.low = int64_t{low} - 128;
  range.high = int64_t{high} - 128;
}

void Extend24BitRange(const unsigned char* samples, size_t count, SampleRange& range) {
  int32_t low = static_cast<int32_t>(range.low);
  int32_t high = static_cast<int32_t>(range.high);
  for (size_t i = 0; i < count; ++i) {
    const int32_t s = static_cast<int32_t>(IntegerSampleAt(samples + 3 * i, 3));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  range.low = low;
  range.high = high;
}

template <typename Sample>
void ExtendFloatRange(const unsigned char* samples, size_t count, SampleRange& range) {
  // The largest magnitude is exact in the sample's own type; NaN fails the comparison and
  // infinities are above the largest finite value, so neither counts.
  Sample magnitude = static_cast<Sample>(range.magnitude);
  constexpr Sample kLargest = std::numeric_limits<Sample>::max();
  for (size_t i = 0; i < count; ++i) {
    const Sample a = std::fabs(Load<Sample>(samples + i * sizeof(Sample)));
    if (a <= kLargest) magnitude = std::max(magnitude, a);
  }
  range.magnitude = magnitude;
}

// The lane extremes a sample at a time: sample i goes to lane i % 2.
void ExtendIntegerLanes(const unsigned char* samples, size_t count, int32_t bytesPerSample,
                        LaneExtremes& extremes) {
  for (size_t i = 0; i < count; ++i) {
    const int64_t s =
        IntegerSampleAt(samples + i * static_cast<size_t>(bytesPerSample), bytesPerSample);
    const size_t lane = i % 2;
    extremes.low[lane] = std::min(extremes.low[lane], s);
    extremes.high[lane] = std::max(extremes.high[lane], s);
  }
}

void ExtendFloatLanes(const unsigned char* samples, size_t count, int32_t bytesPerSample,
                      LaneExtremes& extremes) {
  for (size_t i = 0; i < count; ++i) {
    double s = FloatSampleAt(samples + i * static_cast<size_t>(bytesPerSample), bytesPerSample);
    if (std::isnan(s)) s = 0.0;
    const size_t lane = i % 2;
    extremes.lowReal[lane] = std::min(extremes.lowReal[lane], s);
    extremes.highReal[lane] = std::max(extremes.highReal[lane], s);
  }
}

// The lane extremes in a sample's own type, as the vector loops keep them.
template <typename Sample>
struct LaneRange {
  static constexpr Sample kLowest = std::numeric_limits<Sample>::has_infinity
                                        ? -std::numeric_limits<Sample>::infinity()
                                        : std::numeric_limits<Sample>::lowest();
  static constexpr Sample kHighest = std::numeric_limits<Sample>::has_infinity
                                         ? std::numeric_limits<Sample>::infinity()
                                         : std::numeric_limits<Sample>::max();
  Sample low[2] = {kHighest, kHighest};
  Sample high[2] = {kLowest, kLowest};

  void Extend(size_t lane, Sample lowValue, Sample highValue) {
    low[lane] = std::min(low[lane], lowValue);
    high[lane] = std::max(high[lane], highValue);
  }
};

// Adds what the vector loops found; integers less `offset` (8 bits: 128).
template <typename Sample>
void MergeLanes(const LaneRange<Sample>& range, int64_t offset, LaneExtremes& extremes) {
  for (size_t lane = 0; lane < 2; ++lane) {
    if constexpr (std::is_floating_point_v<Sample>) {
      extremes.lowReal[lane] = std::min<double>(extremes.lowReal[lane], range.low[lane]);
      extremes.highReal[lane] = std::max<double>(extremes.highReal[lane], range.high[lane]);
    } else {
      extremes.low[lane] = std::min<int64_t>(extremes.low[lane], range.low[lane] - offset);
      extremes.high[lane] = std::max<int64_t>(extremes.high[lane], range.high[lane] - offset);
    }
  }
}

template <typename Sample>
void ScaleFloats(unsigned char* samples, size_t count, double gain) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char* at = samples + i * sizeof(Sample);
    const Sample s = Load<Sample>(at);
    if (std::isfinite(s)) Store(at, static_cast<Sample>(static_cast<double>(s) * gain));
  }
}

#ifdef QUORVEL_X86_FORMAT_KERNELS

// The vector loops take the first samples of a call and return how many they took; the portable
// loops finish the rest. Each gives the portable loop's results bit for bit.

// A scaled integer sample is bits 13 and up of the exact 64-bit product s * gain. The vector
// loops form that product from 32-bit lanes, which holds for every sample while the gain fits a
// signed 32-bit lane; larger gains (a file whose peak is a few steps of its full scale) are left
// to the portable loop.
bool GainFitsLane(int64_t gain) {
  return gain >= 0 && gain <= std::numeric_limits<int32_t>::max();
}

// 24-bit samples that `width`-sample loads may take: the last load of a group reaches 4 bytes
// past the group's samples.
size_t Vector24Count(size_t count, size_t width) {
  return count >= width + 2 ? (count - 2) / width * width : 0;
}

// SSE2 alone (every x86-64 processor): no byte shuffle, no 32-bit min, max or signed multiply.

// Lanes where `pick` is all ones take a, the others b.
inline __m128i SelectSse2(__m128i pick, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(pick, a), _mm_andnot_si128(pick, b));
}

inline __m128i Min32Sse2(__m128i a, __m128i b) {
  return SelectSse2(_mm_cmpgt_epi32(a, b), b, a);
}

inline __m128i Max32Sse2(__m128i a, __m128i b) {
  return SelectSse2(_mm_cmpgt_epi32(a, b), a, b);
}

// Four 24-bit samples: whole-register byte shifts put sample k into the top three bytes of lane
// k, and an arithmetic shift brings it down with its sign.
inline __m128i Load24Sse2(const unsigned char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i lane0 = _mm_setr_epi32(-1, 0, 0, 0);
  const __m128i lane1 = _mm_setr_epi32(0, -1, 0, 0);
  const __m128i lane2 = _mm_setr_epi32(0, 0, -1, 0);
  const __m128i lane3 = _mm_setr_epi32(0, 0, 0, -1);
  const __m128i spread = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_si128(bytes, 1), lane0),
                                                   _mm_and_si128(_mm_slli_si128(bytes, 2), lane1)),
                                      _mm_or_si128(_mm_and_si128(_mm_slli_si128(bytes, 3), lane2),
                                                   _mm_and_si128(_mm_slli_si128(bytes, 4), lane3)));
  return _mm_srai_epi32(spread, 8);
}

// The low three bytes of each lane, packed into 12 bytes.
inline void Store24Sse2(unsigned char* at, __m128i samples) {
  const __m128i bytes0 = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i bytes3 = _mm_slli_si128(bytes0, 3);
  const __m128i bytes6 = _mm_slli_si128(bytes0, 6);
  const __m128i bytes9 = _mm_slli_si128(bytes0, 9);
  const __m128i packed =
      _mm_or_si128(_mm_or_si128(_mm_and_si128(samples, bytes0),
                                _mm_and_si128(_mm_srli_si128(samples, 1), bytes3)),
                   _mm_or_si128(_mm_and_si128(_mm_srli_si128(samples, 2), bytes6),
                                _mm_and_si128(_mm_srli_si128(samples, 3), bytes9)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), packed);
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
  std::memcpy(at + 8, &last, 4);
}

// Bits 13..44 of s * gain for four signed samples (gain: GainFitsLane). The unsigned multiply
// takes a negative s as s + 2^32, which adds gain * 2^32 to the product: that is taken off
// again as gain * 2^19 after the shift.
inline __m128i ScaleFourSse2(__m128i s, __m128i gain, __m128i gainCorrection) {
  const __m128i lowLanes = _mm_setr_epi32(-1, 0, -1, 0);
  const __m128i even = _mm_mul_epu32(s, gain);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), gain);
  const __m128i shifted = _mm_or_si128(_mm_and_si128(_mm_srli_epi64(even, 13), lowLanes),
                                       _mm_andnot_si128(lowLanes, _mm_slli_epi64(odd, 19)));
  return _mm_sub_epi32(shifted, _mm_and_si128(_mm_srai_epi32(s, 31), gainCorrection));
}

void StoreRange(__m128i low, __m128i high, SampleRange& range) {
  alignas(16) int32_t lows[4];
  alignas(16) int32_t highs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
  range.low = *std::min_element(lows, lows + 4);
  range.high = *std::max_element(highs, highs + 4);
}

// Extends `low` and `high` by the first n (a multiple of 8) 24-bit samples, lane k of them by the
// samples 4j + k. Two pairs of running extremes, so that the loop is not held up by the latency of
// the emulated min and max.
void Extremes24Sse2(const unsigned char* samples, size_t n, __m128i& low, __m128i& high) {
  __m128i low2 = low;
  __m128i high2 = high;
  for (size_t i = 0; i < n; i += 8) {
    const __m128i s = Load24Sse2(samples + 3 * i);
    const __m128i t = Load24Sse2(samples + 3 * i + 12);
    low = Min32Sse2(low, s);
    high = Max32Sse2(high, s);
    low2 = Min32Sse2(low2, t);
    high2 = Max32Sse2(high2, t);
  }
  low = Min32Sse2(low, low2);
  high = Max32Sse2(high, high2);
}

size_t Extend24Sse2(const unsigned char* samples, size_t count, SampleRange& range) {
  const size_t n = Vector24Count(count, 8);
  if (n == 0) return 0;
  __m128i low = _mm_set1_epi32(static_cast<int32_t>(range.low));
  __m128i high = _mm_set1_epi32(static_cast<int32_t>(range.high));
  Extremes24Sse2(samples, n, low, high);
  StoreRange(low, high, range);
  return n;
}

size_t Extend32Sse2(const unsigned char* samples, size_t count, SampleRange& range) {
  if (count < 8) return 0;
  __m128i low = _mm_set1_epi32(static_cast<int32_t>(range.low));
  __m128i high = _mm_set1_epi32(static_cast<int32_t>(range.high));
  __m128i low2 = low;
  __m128i high2 = high;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 4 * i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 4 * i + 16));
    low = Min32Sse2(low, s);
    high = Max32Sse2(high, s);
    low2 = Min32Sse2(low2, t);
    high2 = Max32Sse2(high2, t);
  }
  StoreRange(Min32Sse2(low, low2), Max32Sse2(high, high2), range);
  return i;
}

// The largest magnitude of the finite samples: |s| masked to 0 where it is NaN or infinite (the
// ordered comparison fails for NaN).
size_t ExtendFloat32Sse2(const unsigned char* samples, size_t count, SampleRange& range) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  __m128 magnitude = _mm_set1_ps(static_cast<float>(range.magnitude));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128 a =
        _mm_and_ps(_mm_loadu_ps(reinterpret_cast<const float*>(samples + 4 * i)), absMask);
    magnitude = _mm_max_ps(magnitude, _mm_and_ps(a, _mm_cmple_ps(a, largest)));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, magnitude);
  range.magnitude = *std::max_element(lanes, lanes + 4);
  return i;
}

size_t ExtendFloat64Sse2(const unsigned char* samples, size_t count, SampleRange& range) {
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
  __m128d magnitude = _mm_set1_pd(range.magnitude);
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const __m128d a =
        _mm_and_pd(_mm_loadu_pd(reinterpret_cast<const double*>(samples + 8 * i)), absMask);
    magnitude = _mm_max_pd(magnitude, _mm_and_pd(a, _mm_cmple_pd(a, largest)));
  }
  alignas(16) double lanes[2];
  _mm_store_pd(lanes, magnitude);
  range.magnitude = std::max(lanes[0], lanes[1]);
  return i;
}

size_t Scale24Sse2(unsigned char* samples, size_t count, int64_t gain) {
  const __m128i g = _mm_set1_epi32(static_cast<int32_t>(gain));
  const __m128i correction =
      _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(gain) << 19));
  const size_t n = Vector24Count(count, 4);
  for (size_t i = 0; i < n; i += 4) {
    unsigned char* at = samples + 3 * i;
    Store24Sse2(at, ScaleFourSse2(Load24Sse2(at), g, correction));
  }
  return n;
}

size_t Scale32Sse2(unsigned char* samples, size_t count, int64_t gain) {
  const __m128i g = _mm_set1_epi32(static_cast<int32_t>(gain));
  const __m128i correction =
      _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(gain) << 19));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(samples + 4 * i);
    _mm_storeu_si128(at, ScaleFourSse2(_mm_loadu_si128(at), g, correction));
  }
  return i;
}

// s * gain in double, rounded to float (the same rounding as the portable conversion); the
// samples that are not finite are kept.
size_t ScaleFloat32Sse2(unsigned char* samples, size_t count, double gain) {
  const __m128d g = _mm_set1_pd(gain);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<float*>(samples + 4 * i);
    const __m128 s = _mm_loadu_ps(at);
    const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(s), g));
    const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(s, s)), g));
    const __m128 scaled = _mm_movelh_ps(low, high);
    const __m128 finite = _mm_cmple_ps(_mm_and_ps(s, absMask), largest);
    _mm_storeu_ps(at, _mm_or_ps(_mm_and_ps(finite, scaled), _mm_andnot_ps(finite, s)));
  }
  return i;
}

size_t ScaleFloat64Sse2(unsigned char* samples, size_t count, double gain) {
  const __m128d g = _mm_set1_pd(gain);
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
  size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    auto* at = reinterpret_cast<double*>(samples + 8 * i);
    const __m128d s = _mm_loadu_pd(at);
    const __m128d finite = _mm_cmple_pd(_mm_and_pd(s, absMask), largest);
    _mm_storeu_pd(at, _mm_or_pd(_mm_and_pd(finite, _mm_mul_pd(s, g)), _mm_andnot_pd(finite, s)));
  }
  return i;
}

// AVX2: eight 32-bit lanes, in two 128-bit halves for the byte shuffles.

// Eight 24-bit samples (24 bytes, two loads of 16): each spread into the top three bytes of its
// lane, the low byte 0. That is the sample times 256, which orders as the sample does.
[[gnu::target("avx2")]] inline __m256i Load24Avx2Raised(const unsigned char* at) {
  const __m256i bytes = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
  const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  return _mm256_shuffle_epi8(bytes, spread);
}

[[gnu::target("avx2")]] inline __m256i Load24Avx2(const unsigned char* at) {
  return _mm256_srai_epi32(Load24Avx2Raised(at), 8);
}

// The low three bytes of each lane, packed into 24 bytes.
[[gnu::target("avx2")]] inline void Store24Avx2(unsigned char* at, __m256i samples) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(samples, pack),
                                                     _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(packed));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 16), _mm256_extracti128_si256(packed, 1));
}

// Bits 13..44 of s * gain for eight signed samples (gain: GainFitsLane): the signed multiply
// of the even lanes and of the odd ones moved down, each product exact in 64 bits.
[[gnu::target("avx2")]] inline __m256i ScaleEightAvx2(__m256i s, __m256i gain) {
  const __m256i even = _mm256_mul_epi32(s, gain);
  const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(s, 32), gain);
  return _mm256_blend_epi32(_mm256_srli_epi64(even, 13), _mm256_slli_epi64(odd, 19), 0xAA);
}

[[gnu::target("avx2")]] void StoreRangeAvx2(__m256i low, __m256i high, SampleRange& range) {
  StoreRange(_mm_min_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1)),
             _mm_max_epi32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1)), range);
}

[[gnu::target("avx2")]] size_t Extend24Avx2(const unsigned char* samples, size_t count,
                                            SampleRange& range) {
  const size_t n = Vector24Count(count, 8);
  if (n == 0) return 0;
  // Compared as raised (times 256), and brought down once at the end.
  __m256i low = _mm256_set1_epi32(static_cast<int32_t>(range.low * 256));
  __m256i high = _mm256_set1_epi32(static_cast<int32_t>(range.high * 256));
  for (size_t i = 0; i < n; i += 8) {
    const __m256i s = Load24Avx2Raised(samples + 3 * i);
    low = _mm256_min_epi32(low, s);
    high = _mm256_max_epi32(high, s);
  }
  StoreRangeAvx2(_mm256_srai_epi32(low, 8), _mm256_srai_epi32(high, 8), range);
  return n;
}

[[gnu::target("avx2")]] size_t Extend32Avx2(const unsigned char* samples, size_t count,
                                            SampleRange& range) {
  if (count < 8) return 0;
  __m256i low = _mm256_set1_epi32(static_cast<int32_t>(range.low));
  __m256i high = _mm256_set1_epi32(static_cast<int32_t>(range.high));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 4 * i));
    low = _mm256_min_epi32(low, s);
    high = _mm256_max_epi32(high, s);
  }
  StoreRangeAvx2(low, high, range);
  return i;
}

// The largest magnitude of the finite samples: |s| masked to 0 where it is NaN or infinite. Four
// running maxima, so that the loop is not held up by the latency of one.
[[gnu::target("avx2")]] inline __m256 FiniteMagnitude32Avx2(const unsigned char* at) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 a = _mm256_and_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(at)), absMask);
  return _mm256_and_ps(
      a, _mm256_cmp_ps(a, _mm256_set1_ps(std::numeric_limits<float>::max()), _CMP_LE_OQ));
}

[[gnu::target("avx2")]] inline __m256d FiniteMagnitude64Avx2(const unsigned char* at) {
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m256d a = _mm256_and_pd(_mm256_loadu_pd(reinterpret_cast<const double*>(at)), absMask);
  return _mm256_and_pd(
      a, _mm256_cmp_pd(a, _mm256_set1_pd(std::numeric_limits<double>::max()), _CMP_LE_OQ));
}

[[gnu::target("avx2")]] size_t ExtendFloat32Avx2(const unsigned char* samples, size_t count,
                                                 SampleRange& range) {
  __m256 m0 = _mm256_set1_ps(static_cast<float>(range.magnitude));
  __m256 m1 = m0, m2 = m0, m3 = m0;
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    m0 = _mm256_max_ps(m0, FiniteMagnitude32Avx2(samples + 4 * i));
    m1 = _mm256_max_ps(m1, FiniteMagnitude32Avx2(samples + 4 * (i + 8)));
    m2 = _mm256_max_ps(m2, FiniteMagnitude32Avx2(samples + 4 * (i + 16)));
    m3 = _mm256_max_ps(m3, FiniteMagnitude32Avx2(samples + 4 * (i + 24)));
  }
  for (; i + 8 <= count; i += 8) m0 = _mm256_max_ps(m0, FiniteMagnitude32Avx2(samples + 4 * i));
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, _mm256_max_ps(_mm256_max_ps(m0, m1), _mm256_max_ps(m2, m3)));
  range.magnitude = *std::max_element(lanes, lanes + 8);
  return i;
}

[[gnu::target("avx2")]] size_t ExtendFloat64Avx2(const unsigned char* samples, size_t count,
                                                 SampleRange& range) {
  __m256d m0 = _mm256_set1_pd(range.magnitude);
  __m256d m1 = m0, m2 = m0, m3 = m0;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    m0 = _mm256_max_pd(m0, FiniteMagnitude64Avx2(samples + 8 * i));
    m1 = _mm256_max_pd(m1, FiniteMagnitude64Avx2(samples + 8 * (i + 4)));
    m2 = _mm256_max_pd(m2, FiniteMagnitude64Avx2(samples + 8 * (i + 8)));
    m3 = _mm256_max_pd(m3, FiniteMagnitude64Avx2(samples + 8 * (i + 12)));
  }
  for (; i + 4 <= count; i += 4) m0 = _mm256_max_pd(m0, FiniteMagnitude64Avx2(samples + 8 * i));
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, _mm256_max_pd(_mm256_max_pd(m0, m1), _mm256_max_pd(m2, m3)));
  range.magnitude = *std::max_element(lanes, lanes + 4);
  return i;
}

[[gnu::target("avx2")]] size_t Scale24Avx2(unsigned char* samples, size_t count, int64_t gain) {
  const __m256i g = _mm256_set1_epi64x(gain);
  const size_t n = Vector24Count(count, 8);
  for (size_t i = 0; i < n; i += 8) {
    unsigned char* at = samples + 3 * i;
    Store24Avx2(at, ScaleEightAvx2(Load24Avx2(at), g));
  }
  return n;
}

[[gnu::target("avx2")]] size_t Scale32Avx2(unsigned char* samples, size_t count, int64_t gain) {
  const __m256i g = _mm256_set1_epi64x(gain);
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* at = reinterpret_cast<__m256i*>(samples + 4 * i);
    _mm256_storeu_si256(at, ScaleEightAvx2(_mm256_loadu_si256(at), g));
  }
  return i;
}

// s * gain in double, rounded to float; the samples that are not finite are kept.
[[gnu::target("avx2")]] size_t ScaleFloat32Avx2(unsigned char* samples, size_t count, double gain) {
  const __m256d g = _mm256_set1_pd(gain);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* at = reinterpret_cast<float*>(samples + 4 * i);
    const __m256 s = _mm256_loadu_ps(at);
    const __m128 low =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(s)), g));
    const __m128 high =
        _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)), g));
    const __m256 scaled = _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
    const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(s, absMask), largest, _CMP_LE_OQ);
    _mm256_storeu_ps(at, _mm256_blendv_ps(s, scaled, finite));
  }
  return i;
}

[[gnu::target("avx2")]] size_t ScaleFloat64Avx2(unsigned char* samples, size_t count, double gain) {
  const __m256d g = _mm256_set1_pd(gain);
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<double*>(samples + 8 * i);
    const __m256d s = _mm256_loadu_pd(at);
    const __m256d finite = _mm256_cmp_pd(_mm256_and_pd(s, absMask), largest, _CMP_LE_OQ);
    _mm256_storeu_pd(at, _mm256_blendv_pd(s, _mm256_mul_pd(s, g), finite));
  }
  return i;
}

// The front of a call that the active set's vector loops take (samples of 3 bytes and more).
size_t ExtendVectorPart(const unsigned char* samples, size_t count, const SampleFormat& format,
                        SampleRange& range) {
  const int32_t bytes = format.bytesPerSample;
  const bool isFloat = format.IsFloat();
  switch (ActiveKernelSet()) {
    case KernelSet::kAvx2:
      if (isFloat) {
        return bytes == 4 ? ExtendFloat32Avx2(samples, count, range)
                          : ExtendFloat64Avx2(samples, count, range);
      }
      if (bytes == 3) return Extend24Avx2(samples, count, range);
      return bytes == 4 ? Extend32Avx2(samples, count, range) : 0;
    case KernelSet::kSse2:
      if (isFloat) {
        return bytes == 4 ? ExtendFloat32Sse2(samples, count, range)
                          : ExtendFloat64Sse2(samples, count, range);
      }
      if (bytes == 3) return Extend24Sse2(samples, count, range);
      return bytes == 4 ? Extend32Sse2(samples, count, range) : 0;
    case KernelSet::kPortable:
      break;
  }
  return 0;
}

size_t ScaleIntegerVectorPart(unsigned char* samples, size_t count, int32_t bytes, int64_t gain) {
  if (!GainFitsLane(gain) || bytes < 3) return 0;
  switch (ActiveKernelSet()) {
    case KernelSet::kAvx2:
      return bytes == 3 ? Scale24Avx2(samples, count, gain) : Scale32Avx2(samples, count, gain);
    case KernelSet::kSse2:
      return bytes == 3 ? Scale24Sse2(samples, count, gain) : Scale32Sse2(samples, count, gain);
    case KernelSet::kPortable:
      break;
  }
  return 0;
}

size_t ScaleFloatVectorPart(unsigned char* samples, size_t count, int32_t bytes, double gain) {
  switch (ActiveKernelSet()) {
    case KernelSet::kAvx2:
      return bytes == 4 ? ScaleFloat32Avx2(samples, count, gain)
                        : ScaleFloat64Avx2(samples, count, gain);
    case KernelSet::kSse2:
      return bytes == 4 ? ScaleFloat32Sse2(samples, count, gain)
                        : ScaleFloat64Sse2(samples, count, gain);
    case KernelSet::kPortable:
      break;
  }
  return 0;
}

// The lane extremes a vector at a time, in GCC's vector types of kBytes bytes (16 for SSE2, 32 for
// AVX2). Element k of a vector holds sample i + k of an even i, so it belongs to lane k % 2; a
// NaN becomes 0 before it is compared. The extremes don't mind a sample seen twice, so the last
// vector ends where the call's samples end (or one before, to keep its parity), over samples
// already seen.
template <typename Sample, size_t kBytes>
struct LaneVector {
  using Type [[gnu::vector_size(kBytes)]] = Sample;
};

// One vector of samples, a NaN as 0; the running extremes taken on by it.
template <typename Sample, typename Vector>
[[gnu::always_inline]] inline void LoadLaneVector(const unsigned char* at, Vector& v) {
  std::memcpy(&v, at, sizeof v);
  if constexpr (std::is_floating_point_v<Sample>) v = v == v ? v : Vector{};
}

template <typename Vector>
[[gnu::always_inline]] inline void ExtendLaneVectors(const Vector& v, Vector& low, Vector& high) {
  low = v < low ? v : low;
  high = v > high ? v : high;
}

template <typename Sample, size_t kBytes>
[[gnu::always_inline]] inline size_t VectorLanes(const unsigned char* samples, size_t count,
                                                 LaneRange<Sample>& range) {
  using Vector = typename LaneVector<Sample, kBytes>::Type;
  constexpr size_t kWidth = kBytes / sizeof(Sample);
  static_assert(kWidth % 2 == 0);
  if (count < kWidth) return 0;
  Vector low0, low1, high0, high1, a, b;
  for (size_t k = 0; k < kWidth; ++k) {
    low0[k] = low1[k] = LaneRange<Sample>::kHighest;
    high0[k] = high1[k] = LaneRange<Sample>::kLowest;
  }
  // Two running pairs, so that the loop is not held up by the latency of one.
  size_t i = 0;
  for (; i + 2 * kWidth <= count; i += 2 * kWidth) {
    LoadLaneVector<Sample>(samples + i * sizeof(Sample), a);
    LoadLaneVector<Sample>(samples + (i + kWidth) * sizeof(Sample), b);
    ExtendLaneVectors(a, low0, high0);
    ExtendLaneVectors(b, low1, high1);
  }
  if (i + kWidth <= count) {
    LoadLaneVector<Sample>(samples + i * sizeof(Sample), a);
    ExtendLaneVectors(a, low0, high0);
    i += kWidth;
  }
  if (i < count) {
    // The last vector of the call, from an even sample: at most one sample is left.
    i = (count - kWidth) & ~size_t{1};
    LoadLaneVector<Sample>(samples + i * sizeof(Sample), a);
    ExtendLaneVectors(a, low0, high0);
    i += kWidth;
  }
  low0 = low1 < low0 ? low1 : low0;
  high0 = high1 > high0 ? high1 : high0;
  for (size_t k = 0; k < kWidth; ++k) range.Extend(k % 2, low0[k], high0[k]);
  return i;
}

// 24-bit samples, spread into 32-bit lanes by the loaders of the peak loops.
void StoreLanes(__m128i low, __m128i high, LaneRange<int32_t>& range) {
  alignas(16) int32_t lows[4];
  alignas(16) int32_t highs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
  for (size_t k = 0; k < 4; ++k) range.Extend(k % 2, lows[k], highs[k]);
}

size_t Lanes24Sse2(const unsigned char* samples, size_t count, LaneRange<int32_t>& range) {
  const size_t n = Vector24Count(count, 8);
  if (n == 0) return 0;
  __m128i low = _mm_set1_epi32(std::numeric_limits<int32_t>::max());
  __m128i high = _mm_set1_epi32(std::numeric_limits<int32_t>::min());
  Extremes24Sse2(samples, n, low, high);
  StoreLanes(low, high, range);
  return n;
}

// Compared as raised (times 256), and brought down once at the end.
[[gnu::target("avx2")]] size_t Lanes24Avx2(const unsigned char* samples, size_t count,
                                           LaneRange<int32_t>& range) {
  const size_t n = Vector24Count(count, 8);
  if (n == 0) return 0;
  __m256i low = _mm256_set1_epi32(std::numeric_limits<int32_t>::max());
  __m256i high = _mm256_set1_epi32(std::numeric_limits<int32_t>::min());
  for (size_t i = 0; i < n; i += 8) {
    const __m256i s = Load24Avx2Raised(samples + 3 * i);
    low = _mm256_min_epi32(low, s);
    high = _mm256_max_epi32(high, s);
  }
  // Lanes 4..7 hold samples of the same parity as lanes 0..3.
  StoreLanes(_mm_srai_epi32(
                 _mm_min_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1)), 8),
             _mm_srai_epi32(
                 _mm_max_epi32(_mm256_castsi256_si128(high), _mm256_extracti128_si256(high, 1)), 8),
             range);
  return n;
}

// The vector loop of one sample type, its extremes added to `extremes`.
template <typename Sample, size_t kBytes>
[[gnu::always_inline]] inline size_t MergedVectorLanes(const unsigned char* samples, size_t count,
                                                       int64_t offset, LaneExtremes& extremes) {
  LaneRange<Sample> range;
  const size_t done = VectorLanes<Sample, kBytes>(samples, count, range);
  if (done > 0) MergeLanes(range, offset, extremes);
  return done;
}

// The front of a call that the vector loops of one instruction set take.
template <size_t kBytes, size_t (*kLanes24)(const unsigned char*, size_t, LaneRange<int32_t>&)>
[[gnu::always_inline]] inline size_t LaneVectorsOf(const unsigned char* samples, size_t count,
                                                   const SampleFormat& format,
                                                   LaneExtremes& extremes) {
  if (format.IsFloat()) {
    return format.bytesPerSample == 4
               ? MergedVectorLanes<float, kBytes>(samples, count, 0, extremes)
               : MergedVectorLanes<double, kBytes>(samples, count, 0, extremes);
  }
  switch (format.bytesPerSample) {
    case 1:
      return MergedVectorLanes<uint8_t, kBytes>(samples, count, 128, extremes);
    case 2:
      return MergedVectorLanes<int16_t, kBytes>(samples, count, 0, extremes);
    case 3: {
      LaneRange<int32_t> range;
      const size_t done = kLanes24(samples, count, range);
      if (done > 0) MergeLanes(range, 0, extremes);
      return done;
    }
    default:
      return MergedVectorLanes<int32_t, kBytes>(samples, count, 0, extremes);
  }
}

size_t LaneVectorsSse2(const unsigned char* samples, size_t count, const SampleFormat& format,
                       LaneExtremes& extremes) {
  return LaneVectorsOf<16, Lanes24Sse2>(samples, count, format, extremes);
}

[[gnu::target("avx2")]] size_t LaneVectorsAvx2(const unsigned char* samples, size_t count,
                                               const SampleFormat& format, LaneExtremes& extremes) {
  return LaneVectorsOf<32, Lanes24Avx2>(samples, count, format, extremes);
}

size_t LaneVectorPart(const unsigned char* samples, size_t count, const SampleFormat& format,
                      LaneExtremes& extremes) {
  switch (ActiveKernelSet()) {
    case KernelSet::kAvx2:
      return LaneVectorsAvx2(samples, count, format, extremes);
    case KernelSet::kSse2:
      return LaneVectorsSse2(samples, count, format, extremes);
    case KernelSet::kPortable:
      break;
  }
  return 0;
}

#else

size_t ExtendVectorPart(const unsigned char*, size_t, const SampleFormat&, SampleRange&) {
  return 0;
}

size_t ScaleIntegerVectorPart(unsigned char*, size_t, int32_t, int64_t) {
  return 0;
}

size_t ScaleFloatVectorPart(unsigned char*, size_t, int32_t, double) {
  return 0;
}

size_t LaneVectorPart(const unsigned char*, size_t, const SampleFormat&, LaneExtremes&) {
  return 0;
}

#endif
}  // namespace

int64_t IntegerSampleAt(const unsigned char* at, int32_t bytesPerSample) {
  return sample_bytes::SignedAt(at, bytesPerSample);
}

double FloatSampleAt(const unsigned char* at, int32_t bytesPerSample) {
  return bytesPerSample == 4 ? Load<float>(at) : Load<double>(at);
}

bool IsLoudFrameAt(const unsigned char* frame, const SampleFormat& format,
                   const LoudEnergy& energy) {
  if (format.IsFloat()) return IsLoudFloat(frame, format, FloatFrameThreshold(format, energy.real));
  const unsigned __int128 threshold = IntegerFrameThreshold(format, energy.integer);
  if (format.bytesPerSample == 4) return IsLoudWide(frame, format, threshold);
  return IsLoudNarrow(frame, format, threshold);
}

void MarkLoudFrames(const unsigned char* frames, int32_t first, int32_t count,
                    const SampleFormat& format, const LoudEnergy& energy, uint64_t* bits) {
  const int32_t frameBytes = format.BytesPerFrame();
  if (format.IsFloat()) {
    const double threshold = FloatFrameThreshold(format, energy.real);
    return MarkFrames(frames, first, count, frameBytes, bits, [&](const unsigned char* frame) {
      return IsLoudFloat(frame, format, threshold);
    });
  }
  const unsigned __int128 threshold = IntegerFrameThreshold(format, energy.integer);
  if (format.bytesPerSample == 4) {
    return MarkFrames(frames, first, count, frameBytes, bits, [&](const unsigned char* frame) {
      return IsLoudWide(frame, format, threshold);
    });
  }
  MarkFrames(frames, first, count, frameBytes, bits,
             [&](const unsigned char* frame) { return IsLoudNarrow(frame, format, threshold); });
}

void ExtendRange(const unsigned char* samples, size_t count, const SampleFormat& format,
                 SampleRange& range) {
  if (format.bytesPerSample >= 3) {
    const size_t done = ExtendVectorPart(samples, count, format, range);
    samples += done * static_cast<size_t>(format.bytesPerSample);
    count -= done;
  }
  if (format.IsFloat()) {
    if (format.bytesPerSample == 4) return ExtendFloatRange<float>(samples, count, range);
    return ExtendFloatRange<double>(samples, count, range);
  }
  switch (format.bytesPerSample) {
    case 1:
      return Extend8BitRange(samples, count, range);
    case 2: {
      auto low = static_cast<int16_t>(range.low);
      auto high = static_cast<int16_t>(range.high);
      ExtendSampleRange(reinterpret_cast<const int16_t*>(samples), count, low, high);
      range.low = low;
      range.high = high;
      return;
    }
    case 3:
      return Extend24BitRange(samples, count, range);
    default:
      return ExtendIntegerRange<int32_t>(samples, count, range);
  }
}

void ExtendLaneExtremes(const unsigned char* samples, size_t count, const SampleFormat& format,
                        LaneExtremes& extremes) {
  // The vector loops take an even number of samples, so the rest begins on lane 0 again.
  const size_t done = LaneVectorPart(samples, count, format, extremes);
  samples += done * static_cast<size_t>(format.bytesPerSample);
  count -= done;
  if (format.IsFloat()) return ExtendFloatLanes(samples, count, format.bytesPerSample, extremes);
  ExtendIntegerLanes(samples, count, format.bytesPerSample, extremes);
}

void ScaleIntegerSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                         int64_t gain) {
  const int32_t bytes = format.bytesPerSample;
  if (bytes == 2) {
    // 16-bit gains stay below 2^29.
    return ScaleSamples(reinterpret_cast<int16_t*>(samples), count, static_cast<int32_t>(gain));
  }
  size_t i = ScaleIntegerVectorPart(samples, count, bytes, gain);
  for (; i < count; ++i) {
    unsigned char* at = samples + i * static_cast<size_t>(bytes);
    PutIntegerSample(at, bytes, (IntegerSampleAt(at, bytes) * gain) >> 13);
  }
}

void ScaleFloatSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                       double gain) {
  const int32_t bytes = format.bytesPerSample;
  const size_t done = ScaleFloatVectorPart(samples, count, bytes, gain);
  samples += done * static_cast<size_t>(bytes);
  count -= done;
  if (bytes == 4) return ScaleFloats<float>(samples, count, gain);
  ScaleFloats<double>(samples, count, gain);
}

}  // namespace quorvel
