// SPDX-License-Identifier: MIT
#include "engine/format_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/sample_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_X86_FORMAT_KERNELS 1
#endif

namespace quorvel {
namespace {

template <typename Sample>
Sample Load(const unsigned char* at) {
  Sample value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename Sample>
void Store(unsigned char* at, Sample value) {
  std::memcpy(at, &value, sizeof value);
}

void PutIntegerSample(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  if (bytesPerSample == 1) {
    at[0] = static_cast<unsigned char>(value + 128);
    return;
  }
  const auto bits = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < bytesPerSample; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int64_t Square(int64_t value) {
  return value * value;
}

// Integer samples of up to 24 bits: the sum of 32 squares stays below 2^52.
bool IsLoudNarrow(const unsigned char* frame, const SampleFormat& format, int64_t energy) {
  int64_t sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    sum += Square(IntegerSampleAt(frame + c * format.bytesPerSample, format.bytesPerSample));
  }
  return sum >= energy;
}

// 32-bit samples: a square reaches 2^62, so the sum of up to 32 of them needs 128 bits.
bool IsLoudWide(const unsigned char* frame, const SampleFormat& format, int64_t energy) {
  unsigned __int128 sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    sum += static_cast<uint64_t>(Square(Load<int32_t>(frame + 4 * c)));
  }
  return sum >= static_cast<unsigned __int128>(energy);
}

bool IsLoudFloat(const unsigned char* frame, const SampleFormat& format, double energy) {
  double sum = 0.0;
  for (int32_t c = 0; c < format.channels; ++c) {
    const double s = FloatSampleAt(frame + c * format.bytesPerSample, format.bytesPerSample);
    if (std::isnan(s)) return true;
    sum += s * s;
  }
  return sum >= energy;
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

template <typename Sample>
void ScaleFloats(unsigned char* samples, size_t count, double gain) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char* at = samples + i * sizeof(Sample);
    const Sample s = Load<Sample>(at);
    if (std::isfinite(s)) Store(at, static_cast<Sample>(static_cast<double>(s) * gain));
  }
}

#ifdef QUORVEL_X86_FORMAT_KERNELS

bool UseAvx2() {
  return ActiveKernelSet() == KernelSet::kAvx2;
}

// A scaled integer sample is floor(s * G / 8192). In double, s * G is exact while it stays below
// 2^53 and the division by 8192 is exact, so floor gives the integer result bit for bit: the
// vector paths take gains for which that holds for every sample of the size.
bool GainExactInDouble(int64_t gain, int32_t bytesPerSample) {
  return gain >= 0 && gain < (int64_t{1} << (53 - 8 * bytesPerSample));
}

// 24-bit samples: four at a time, each three bytes spread into the top of a 32-bit lane.
[[gnu::target("avx2")]] inline __m128i Load24(const unsigned char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  return _mm_srai_epi32(_mm_shuffle_epi8(bytes, spread), 8);
}

[[gnu::target("avx2")]] inline void Store24(unsigned char* at, __m128i samples) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m128i packed = _mm_shuffle_epi8(samples, pack);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at), packed);
  const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
  std::memcpy(at + 8, &last, 4);
}

// Samples that the 16-byte loads may read: the last loads reach 4 bytes past their samples.
size_t Vector24Count(size_t count) {
  return count >= 6 ? (count - 2) / 4 * 4 : 0;
}

[[gnu::target("avx2")]] size_t Extend24Avx2(const unsigned char* samples, size_t count,
                                            SampleRange& range) {
  const size_t n = Vector24Count(count);
  if (n == 0) return 0;
  __m128i low = _mm_set1_epi32(static_cast<int32_t>(range.low));
  __m128i high = _mm_set1_epi32(static_cast<int32_t>(range.high));
  for (size_t i = 0; i < n; i += 4) {
    const __m128i s = Load24(samples + 3 * i);
    low = _mm_min_epi32(low, s);
    high = _mm_max_epi32(high, s);
  }
  alignas(16) int32_t lows[4];
  alignas(16) int32_t highs[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
  range.low = *std::min_element(lows, lows + 4);
  range.high = *std::max_element(highs, highs + 4);
  return n;
}

[[gnu::target("avx2")]] size_t Extend32Avx2(const unsigned char* samples, size_t count,
                                            SampleRange& range) {
  __m256i low = _mm256_set1_epi32(static_cast<int32_t>(range.low));
  __m256i high = _mm256_set1_epi32(static_cast<int32_t>(range.high));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 4 * i));
    low = _mm256_min_epi32(low, s);
    high = _mm256_max_epi32(high, s);
  }
  alignas(32) int32_t lows[8];
  alignas(32) int32_t highs[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lows), low);
  _mm256_store_si256(reinterpret_cast<__m256i*>(highs), high);
  range.low = *std::min_element(lows, lows + 8);
  range.high = *std::max_element(highs, highs + 8);
  return i;
}

// The largest magnitude of the finite samples: |s| masked to 0 where it is NaN or infinite.
[[gnu::target("avx2")]] size_t ExtendFloat32Avx2(const unsigned char* samples, size_t count,
                                                 SampleRange& range) {
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
  __m256 magnitude = _mm256_set1_ps(static_cast<float>(range.magnitude));
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 a =
        _mm256_and_ps(_mm256_loadu_ps(reinterpret_cast<const float*>(samples + 4 * i)), absMask);
    const __m256 finite = _mm256_cmp_ps(a, largest, _CMP_LE_OQ);
    magnitude = _mm256_max_ps(magnitude, _mm256_and_ps(a, finite));
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, magnitude);
  range.magnitude = *std::max_element(lanes, lanes + 8);
  return i;
}

[[gnu::target("avx2")]] size_t ExtendFloat64Avx2(const unsigned char* samples, size_t count,
                                                 SampleRange& range) {
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m256d largest = _mm256_set1_pd(std::numeric_limits<double>::max());
  __m256d magnitude = _mm256_set1_pd(range.magnitude);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d a =
        _mm256_and_pd(_mm256_loadu_pd(reinterpret_cast<const double*>(samples + 8 * i)), absMask);
    const __m256d finite = _mm256_cmp_pd(a, largest, _CMP_LE_OQ);
    magnitude = _mm256_max_pd(magnitude, _mm256_and_pd(a, finite));
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, magnitude);
  range.magnitude = *std::max_element(lanes, lanes + 4);
  return i;
}

// floor(s * gain / 8192) of four 32-bit samples, in double (exact: GainExactInDouble).
[[gnu::target("avx2")]] inline __m128i ScaleFour(__m128i s, __m256d gain) {
  const __m256d scaled =
      _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(s), gain), _mm256_set1_pd(1.0 / 8192.0));
  return _mm256_cvttpd_epi32(_mm256_floor_pd(scaled));
}

[[gnu::target("avx2")]] size_t Scale24Avx2(unsigned char* samples, size_t count, int64_t gain) {
  const __m256d g = _mm256_set1_pd(static_cast<double>(gain));
  const size_t n = Vector24Count(count);
  for (size_t i = 0; i < n; i += 4) {
    unsigned char* at = samples + 3 * i;
    Store24(at, ScaleFour(Load24(at), g));
  }
  return n;
}

[[gnu::target("avx2")]] size_t Scale32Avx2(unsigned char* samples, size_t count, int64_t gain) {
  const __m256d g = _mm256_set1_pd(static_cast<double>(gain));
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(samples + 4 * i);
    _mm_storeu_si128(at, ScaleFour(_mm_loadu_si128(at), g));
  }
  return i;
}

// s * gain in double, rounded to float; the samples that are not finite are kept.
[[gnu::target("avx2")]] size_t ScaleFloat32Avx2(unsigned char* samples, size_t count, double gain) {
  const __m256d g = _mm256_set1_pd(gain);
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<float*>(samples + 4 * i);
    const __m128 s = _mm_loadu_ps(at);
    const __m128 scaled = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(s), g));
    const __m128 finite = _mm_cmp_ps(_mm_and_ps(s, absMask), largest, _CMP_LE_OQ);
    _mm_storeu_ps(at, _mm_blendv_ps(s, scaled, finite));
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

#endif
}  // namespace

int64_t IntegerSampleAt(const unsigned char* at, int32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1:
      return int64_t{at[0]} - 128;
    case 2:
      return Load<int16_t>(at);
    case 3:
      // The three bytes into the top of a 32-bit word, then an arithmetic shift for the sign.
      return static_cast<int32_t>(uint32_t{at[0]} << 8 | uint32_t{at[1]} << 16 |
                                  uint32_t{at[2]} << 24) >>
             8;
    default:
      return Load<int32_t>(at);
  }
}

double FloatSampleAt(const unsigned char* at, int32_t bytesPerSample) {
  return bytesPerSample == 4 ? Load<float>(at) : Load<double>(at);
}

bool IsLoudFrameAt(const unsigned char* frame, const SampleFormat& format,
                   const LoudEnergy& energy) {
  if (format.IsFloat()) return IsLoudFloat(frame, format, energy.real);
  if (format.bytesPerSample == 4) return IsLoudWide(frame, format, energy.integer);
  return IsLoudNarrow(frame, format, energy.integer);
}

void ExtendRange(const unsigned char* samples, size_t count, const SampleFormat& format,
                 SampleRange& range) {
#ifdef QUORVEL_X86_FORMAT_KERNELS
  // The vector loops take the first samples; the portable ones finish the rest.
  if (UseAvx2() && format.bytesPerSample >= 3) {
    const size_t bytes = static_cast<size_t>(format.bytesPerSample);
    size_t done = 0;
    if (format.IsFloat()) {
      done = bytes == 4 ? ExtendFloat32Avx2(samples, count, range)
                        : ExtendFloat64Avx2(samples, count, range);
    } else {
      done = bytes == 3 ? Extend24Avx2(samples, count, range) : Extend32Avx2(samples, count, range);
    }
    samples += done * bytes;
    count -= done;
  }
#endif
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

void ScaleIntegerSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                         int64_t gain) {
  const int32_t bytes = format.bytesPerSample;
  if (bytes == 2) {
    // 16-bit gains stay below 2^29.
    return ScaleSamples(reinterpret_cast<int16_t*>(samples), count, static_cast<int32_t>(gain));
  }
  size_t i = 0;
#ifdef QUORVEL_X86_FORMAT_KERNELS
  if (UseAvx2() && bytes >= 3 && GainExactInDouble(gain, bytes)) {
    i = bytes == 3 ? Scale24Avx2(samples, count, gain) : Scale32Avx2(samples, count, gain);
  }
#endif
  for (; i < count; ++i) {
    unsigned char* at = samples + i * static_cast<size_t>(bytes);
    PutIntegerSample(at, bytes, (IntegerSampleAt(at, bytes) * gain) >> 13);
  }
}

void ScaleFloatSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                       double gain) {
  const size_t bytes = static_cast<size_t>(format.bytesPerSample);
#ifdef QUORVEL_X86_FORMAT_KERNELS
  if (UseAvx2()) {
    const size_t done = bytes == 4 ? ScaleFloat32Avx2(samples, count, gain)
                                   : ScaleFloat64Avx2(samples, count, gain);
    samples += done * bytes;
    count -= done;
  }
#endif
  if (bytes == 4) return ScaleFloats<float>(samples, count, gain);
  ScaleFloats<double>(samples, count, gain);
}

}  // namespace quorvel
