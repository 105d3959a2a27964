// SPDX-License-Identifier: MIT
#include "engine/loud_run_kernels.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "engine/sample_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_X86_LOUD_RUN_KERNELS 1
#endif

namespace quorvel {
namespace {

constexpr int32_t kWordFrames = 64;

size_t OffsetOf(int64_t frames, int32_t frameBytes) {
  return static_cast<size_t>(frames) * static_cast<size_t>(frameBytes);
}

#ifdef QUORVEL_X86_LOUD_RUN_KERNELS

// 16-bit frames of one or two samples: the sum s * s or l * l + r * r is at most 2^31, exact as
// an unsigned 32-bit lane (pmaddwd gives 0x80000000 for two samples of -32768). A frame is loud
// when that sum reaches the lane threshold (LaneThreshold); the comparison is a signed one on
// both sides moved down by 2^31.
constexpr uint32_t kBias = 0x80000000u;

bool Is16BitVectorFormat(const SampleFormat& format) {
  return format.kind == SampleKind::kSignedInt && format.bytesPerSample == 2 &&
         format.channels <= 2;
}

// The energies of 4 frames (stereo) or of 8 (mono, as two vectors) from 16 bytes.
inline __m128i StereoEnergy(__m128i v) {
  return _mm_madd_epi16(v, v);
}

// Quiet lanes: threshold > energy, unsigned.
inline uint32_t QuietLanes(__m128i energy, __m128i biasedThreshold) {
  const __m128i biased = _mm_xor_si128(energy, _mm_set1_epi32(static_cast<int32_t>(kBias)));
  return static_cast<uint32_t>(
      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(biasedThreshold, biased))));
}

// Loud bits of 16 bytes: 4 stereo frames or 8 mono ones.
template <int32_t kChannels>
inline uint32_t LoudLanes(const unsigned char* at, __m128i biasedThreshold) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if constexpr (kChannels == 2) {
    return ~QuietLanes(StereoEnergy(v), biasedThreshold) & 0xF;
  } else {
    const __m128i low = _mm_mullo_epi16(v, v);
    const __m128i high = _mm_mulhi_epi16(v, v);
    const uint32_t first = QuietLanes(_mm_unpacklo_epi16(low, high), biasedThreshold);
    const uint32_t second = QuietLanes(_mm_unpackhi_epi16(low, high), biasedThreshold);
    return ~(first | second << 4) & 0xFF;
  }
}

template <int32_t kChannels>
int32_t LoudBitsSse2(const unsigned char* frames, int32_t count, uint32_t threshold,
                     uint64_t* bits) {
  constexpr int32_t kPerVector = 8 / kChannels;
  const __m128i biased = _mm_set1_epi32(static_cast<int32_t>(threshold ^ kBias));
  int32_t i = 0;
  for (; i + kWordFrames <= count; i += kWordFrames) {
    uint64_t word = 0;
    for (int32_t k = 0; k < kWordFrames; k += kPerVector) {
      word |= uint64_t{LoudLanes<kChannels>(frames + OffsetOf(i + k, 2 * kChannels), biased)} << k;
    }
    bits[i / kWordFrames] = word;
  }
  for (; i + kPerVector <= count; i += kPerVector) {
    const uint64_t loud = LoudLanes<kChannels>(frames + OffsetOf(i, 2 * kChannels), biased);
    bits[i / kWordFrames] |= loud << (i % kWordFrames);
  }
  return i;
}

[[gnu::target("avx2")]] inline uint32_t QuietLanes(__m256i energy, __m256i biasedThreshold) {
  const __m256i biased = _mm256_xor_si256(energy, _mm256_set1_epi32(static_cast<int32_t>(kBias)));
  return static_cast<uint32_t>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(biasedThreshold, biased))));
}

// Loud bits of 32 bytes: 8 stereo frames or 16 mono ones.
template <int32_t kChannels>
[[gnu::target("avx2")]] inline uint32_t LoudLanes(const unsigned char* at,
                                                  __m256i biasedThreshold) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  if constexpr (kChannels == 2) {
    return ~QuietLanes(_mm256_madd_epi16(v, v), biasedThreshold) & 0xFF;
  } else {
    // The unpacking works within each 128-bit half: the low lanes hold frames 0-3 and 8-11, the
    // high ones frames 4-7 and 12-15.
    const __m256i low = _mm256_mullo_epi16(v, v);
    const __m256i high = _mm256_mulhi_epi16(v, v);
    const uint32_t first = QuietLanes(_mm256_unpacklo_epi16(low, high), biasedThreshold);
    const uint32_t second = QuietLanes(_mm256_unpackhi_epi16(low, high), biasedThreshold);
    const uint32_t quiet =
        (first & 0xF) | (second & 0xF) << 4 | (first >> 4) << 8 | (second >> 4) << 12;
    return ~quiet & 0xFFFF;
  }
}

template <int32_t kChannels>
[[gnu::target("avx2")]] int32_t LoudBitsAvx2(const unsigned char* frames, int32_t count,
                                             uint32_t threshold, uint64_t* bits) {
  constexpr int32_t kPerVector = 16 / kChannels;
  const __m256i biased = _mm256_set1_epi32(static_cast<int32_t>(threshold ^ kBias));
  int32_t i = 0;
  for (; i + kWordFrames <= count; i += kWordFrames) {
    uint64_t word = 0;
    for (int32_t k = 0; k < kWordFrames; k += kPerVector) {
      word |= uint64_t{LoudLanes<kChannels>(frames + OffsetOf(i + k, 2 * kChannels), biased)} << k;
    }
    bits[i / kWordFrames] = word;
  }
  for (; i + kPerVector <= count; i += kPerVector) {
    const uint64_t loud = LoudLanes<kChannels>(frames + OffsetOf(i, 2 * kChannels), biased);
    bits[i / kWordFrames] |= loud << (i % kWordFrames);
  }
  return i;
}

// The smallest sum of squares that makes a frame of C channels loud: 2 * sum >= C * T * T holds
// exactly when sum >= ceil(C * T * T / 2), that is T * T for stereo and half of it, rounded up,
// for one channel (T * T >= 1).
int64_t LaneThreshold(const SampleFormat& format, int64_t squaredLevel) {
  return format.channels == 2 ? squaredLevel : squaredLevel / 2 + squaredLevel % 2;
}

// The vector forms take lane thresholds from 1 to 2^32 - 1; others (every frame loud, or none)
// are left to the portable form, as are the frames past the last whole vector.
int32_t LoudBitsVector(KernelSet set, const unsigned char* frames, int32_t count,
                       const SampleFormat& format, const LoudEnergy& energy, uint64_t* bits) {
  if (!Is16BitVectorFormat(format) || energy.integer < 1) return 0;
  const int64_t lane = LaneThreshold(format, energy.integer);
  if (lane > std::numeric_limits<uint32_t>::max()) return 0;
  const auto threshold = static_cast<uint32_t>(lane);
  const bool stereo = format.channels == 2;
  if (set == KernelSet::kAvx2) {
    return stereo ? LoudBitsAvx2<2>(frames, count, threshold, bits)
                  : LoudBitsAvx2<1>(frames, count, threshold, bits);
  }
  return stereo ? LoudBitsSse2<2>(frames, count, threshold, bits)
                : LoudBitsSse2<1>(frames, count, threshold, bits);
}

#endif

}  // namespace

void LoudFrameBits(const unsigned char* frames, int32_t count, const SampleFormat& format,
                   const LoudEnergy& energy, uint64_t* bits) {
  if (count <= 0) return;
  std::fill_n(bits, (int64_t{count} + kWordFrames - 1) / kWordFrames, 0);
  int32_t done = 0;
#ifdef QUORVEL_X86_LOUD_RUN_KERNELS
  const KernelSet set = ActiveKernelSet();
  if (set != KernelSet::kPortable) done = LoudBitsVector(set, frames, count, format, energy, bits);
#endif
  MarkLoudFrames(frames, done, count, format, energy, bits);
}

RunScan LowestLoudRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                      const LoudEnergy& energy, int32_t minRun, int32_t loudBefore) {
  return LowestRun(count, minRun, loudBefore, [&](int32_t first, int32_t length, uint64_t* bits) {
    LoudFrameBits(frames + OffsetOf(first, format.BytesPerFrame()), length, format, energy, bits);
  });
}

RunScan HighestLoudRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       const LoudEnergy& energy, int32_t minRun, int32_t loudAfter) {
  return HighestRun(count, minRun, loudAfter, [&](int32_t first, int32_t length, uint64_t* bits) {
    LoudFrameBits(frames + OffsetOf(first, format.BytesPerFrame()), length, format, energy, bits);
  });
}

}  // namespace quorvel
