// SPDX-License-Identifier: MIT
#include "engine/zero_run_kernels.h"

#include <algorithm>
#include <cstddef>

#include "engine/frame_runs.h"
#include "engine/sample_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUORVEL_X86_ZERO_RUN_KERNELS 1
#endif

namespace quorvel {
namespace {

constexpr int32_t kWordFrames = 64;

bool IsZeroFloatSample(const unsigned char* at, int32_t bytesPerSample) {
  // Every bit but the sign bit (the top bit of the last byte) is 0.
  for (int32_t i = 0; i + 1 < bytesPerSample; ++i) {
    if (at[i] != 0) return false;
  }
  return (at[bytesPerSample - 1] & 0x7F) == 0;
}

size_t OffsetOf(int64_t frames, int32_t frameBytes) {
  return static_cast<size_t>(frames) * static_cast<size_t>(frameBytes);
}

// The portable form, frame by frame from `first` on.
void ZeroBitsFrom(const unsigned char* frames, int32_t first, int32_t count,
                  const SampleFormat& format, uint64_t* bits) {
  const int32_t frameBytes = format.BytesPerFrame();
  for (int32_t i = first; i < count; ++i) {
    if (IsZeroFrameAt(frames + OffsetOf(i, frameBytes), format)) {
      bits[i / kWordFrames] |= uint64_t{1} << (i % kWordFrames);
    }
  }
}

#ifdef QUORVEL_X86_ZERO_RUN_KERNELS

// The vector forms test bytes: a byte is silent when (byte ^ silence byte) & keep is 0, where
// keep clears the sign bit of each float sample (the top bit of its last byte). Every load starts
// at a sample's first byte, so the pattern of keep lines up with the samples.
struct ByteTest128 {
  __m128i flip;
  __m128i keep;
};

[[gnu::always_inline]] inline ByteTest128 ByteTest128Of(const SampleFormat& format) {
  const __m128i keep = !format.IsFloat()            ? _mm_set1_epi8(-1)
                       : format.bytesPerSample == 4 ? _mm_set1_epi32(0x7FFFFFFF)
                                                    : _mm_set1_epi64x(0x7FFFFFFFFFFFFFFF);
  return {_mm_set1_epi8(static_cast<char>(format.SilenceByte())), keep};
}

[[gnu::always_inline]] inline __m128i Masked(const unsigned char* at, const ByteTest128& test) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm_and_si128(_mm_xor_si128(bytes, test.flip), test.keep);
}

// Frames of 1, 2, 4 or 8 bytes, as lanes of a vector: one bit for each frame whose lane is 0.
template <int32_t kFrameBytes>
uint32_t ZeroLanes(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (kFrameBytes == 1) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
  } else if constexpr (kFrameBytes == 2) {
    const __m128i lanes = _mm_cmpeq_epi16(v, zero);
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lanes, zero)));
  } else if constexpr (kFrameBytes == 4) {
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, zero))));
  } else {
    // SSE2 has no 64-bit comparison: both halves of each lane must be 0.
    const __m128i halves = _mm_cmpeq_epi32(v, zero);
    const __m128i both = _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_movemask_pd(_mm_castsi128_pd(both)));
  }
}

// The vector forms return the number of frames they did; the portable form does the rest. Each
// word is put together in a register: an OR into memory for each vector would wait for the one
// before it.
template <int32_t kFrameBytes>
int32_t LaneBitsSse2(const unsigned char* frames, int32_t count, const ByteTest128& test,
                     uint64_t* bits) {
  constexpr int32_t kPerVector = 16 / kFrameBytes;
  const auto lanes = [&](int32_t i) -> uint64_t {
    return ZeroLanes<kFrameBytes>(Masked(frames + OffsetOf(i, kFrameBytes), test));
  };
  int32_t i = 0;
  for (; i + kWordFrames <= count; i += kWordFrames) {
    uint64_t word = 0;
    for (int32_t k = 0; k < kWordFrames; k += kPerVector) word |= lanes(i + k) << k;
    bits[i / kWordFrames] = word;
  }
  for (; i + kPerVector <= count; i += kPerVector) {
    bits[i / kWordFrames] |= lanes(i) << (i % kWordFrames);
  }
  return i;
}

// The frames that a test of a frame's first 16 bytes may take: frames of 16 bytes or more all,
// shorter ones while the 16 bytes stay inside the span.
[[gnu::always_inline]] inline int32_t FramesReadable16(int32_t count, int32_t frameBytes) {
  if (frameBytes >= 16) return count;
  const int64_t bytes = int64_t{count} * frameBytes;
  return bytes < 16 ? 0 : static_cast<int32_t>((bytes - 16) / frameBytes + 1);
}

// Frames of any other length, one at a time: the OR of its masked bytes, 16 at a time, the last
// 16 ending with the frame (they may overlap the ones before: the frame's length is a multiple of
// the sample's, so keep still lines up). A frame of fewer than 16 bytes keeps only its own bytes
// of one load. Inlined into each instruction set's form: code of the AVX2 form that mixed in the
// older encoding of the 16-byte instructions would pay for each switch between them.
[[gnu::always_inline]] inline int32_t FrameBits16(const unsigned char* frames, int32_t count,
                                                  int32_t frameBytes, ByteTest128 test,
                                                  uint64_t* bits) {
  if (frameBytes < 16) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i own = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(frameBytes)), index);
    test.keep = _mm_and_si128(test.keep, own);
  }
  const int32_t last = std::max(frameBytes - 16, 0);
  const __m128i zero = _mm_setzero_si128();
  const auto isZero = [&](int32_t i) {
    const unsigned char* frame = frames + OffsetOf(i, frameBytes);
    __m128i any = Masked(frame + last, test);
    for (int32_t at = 0; at < last; at += 16) any = _mm_or_si128(any, Masked(frame + at, test));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF;
  };
  const int32_t vectorFrames = FramesReadable16(count, frameBytes);
  for (int32_t i = 0; i < vectorFrames;) {
    const int32_t end = std::min(vectorFrames, i - i % kWordFrames + kWordFrames);
    uint64_t word = 0;
    for (int32_t k = i; k < end; ++k) word |= uint64_t{isZero(k)} << (k % kWordFrames);
    bits[i / kWordFrames] = word;
    i = end;
  }
  return vectorFrames;
}

int32_t ZeroBitsSse2(const unsigned char* frames, int32_t count, const SampleFormat& format,
                     uint64_t* bits) {
  const ByteTest128 test = ByteTest128Of(format);
  switch (format.BytesPerFrame()) {
    case 1:
      return LaneBitsSse2<1>(frames, count, test, bits);
    case 2:
      return LaneBitsSse2<2>(frames, count, test, bits);
    case 4:
      return LaneBitsSse2<4>(frames, count, test, bits);
    case 8:
      return LaneBitsSse2<8>(frames, count, test, bits);
    default:
      return FrameBits16(frames, count, format.BytesPerFrame(), test, bits);
  }
}

struct ByteTest256 {
  __m256i flip;
  __m256i keep;
};

[[gnu::target("avx2")]] ByteTest256 ByteTest256Of(const SampleFormat& format) {
  const ByteTest128 narrow = ByteTest128Of(format);
  return {_mm256_broadcastsi128_si256(narrow.flip), _mm256_broadcastsi128_si256(narrow.keep)};
}

[[gnu::target("avx2")]] inline __m256i Masked(const unsigned char* at, const ByteTest256& test) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_and_si256(_mm256_xor_si256(bytes, test.flip), test.keep);
}

template <int32_t kFrameBytes>
[[gnu::target("avx2")]] uint32_t ZeroLanes(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  if constexpr (kFrameBytes == 1) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)));
  } else if constexpr (kFrameBytes == 2) {
    // The packing works within each 128-bit half: frames 0-7 land in bytes 0-7, frames 8-15 in
    // bytes 16-23.
    const __m256i lanes = _mm256_cmpeq_epi16(v, zero);
    const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(lanes, zero)));
    return (mask & 0xFF) | ((mask >> 8) & 0xFF00);
  } else if constexpr (kFrameBytes == 4) {
    return static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, zero))));
  } else {
    return static_cast<uint32_t>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(v, zero))));
  }
}

template <int32_t kFrameBytes>
[[gnu::target("avx2")]] int32_t LaneBitsAvx2(const unsigned char* frames, int32_t count,
                                             const ByteTest256& test, uint64_t* bits) {
  constexpr int32_t kPerVector = 32 / kFrameBytes;
  int32_t i = 0;
  for (; i + kWordFrames <= count; i += kWordFrames) {
    uint64_t word = 0;
    for (int32_t k = 0; k < kWordFrames; k += kPerVector) {
      const uint64_t zero =
          ZeroLanes<kFrameBytes>(Masked(frames + OffsetOf(i + k, kFrameBytes), test));
      word |= zero << k;
    }
    bits[i / kWordFrames] = word;
  }
  for (; i + kPerVector <= count; i += kPerVector) {
    const uint64_t zero = ZeroLanes<kFrameBytes>(Masked(frames + OffsetOf(i, kFrameBytes), test));
    bits[i / kWordFrames] |= zero << (i % kWordFrames);
  }
  return i;
}

// Frames of 32 bytes or more, 32 bytes at a time, as FrameBits16 does it 16 at a time.
[[gnu::target("avx2")]] int32_t WideFrameBitsAvx2(const unsigned char* frames, int32_t count,
                                                  int32_t frameBytes, const ByteTest256& test,
                                                  uint64_t* bits) {
  const int32_t last = frameBytes - 32;
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t i = 0; i < count; i += kWordFrames) {
    const int32_t end = std::min(count, i + kWordFrames);
    uint64_t word = 0;
    for (int32_t k = i; k < end; ++k) {
      const unsigned char* frame = frames + OffsetOf(k, frameBytes);
      __m256i any = Masked(frame + last, test);
      for (int32_t at = 0; at < last; at += 32) {
        any = _mm256_or_si256(any, Masked(frame + at, test));
      }
      const bool isZero = _mm256_movemask_epi8(_mm256_cmpeq_epi8(any, zero)) == -1;
      word |= uint64_t{isZero} << (k - i);
    }
    bits[i / kWordFrames] = word;
  }
  return count;
}

[[gnu::target("avx2")]] int32_t ZeroBitsAvx2(const unsigned char* frames, int32_t count,
                                             const SampleFormat& format, uint64_t* bits) {
  const ByteTest256 test = ByteTest256Of(format);
  const int32_t frameBytes = format.BytesPerFrame();
  switch (frameBytes) {
    case 1:
      return LaneBitsAvx2<1>(frames, count, test, bits);
    case 2:
      return LaneBitsAvx2<2>(frames, count, test, bits);
    case 4:
      return LaneBitsAvx2<4>(frames, count, test, bits);
    case 8:
      return LaneBitsAvx2<8>(frames, count, test, bits);
    default:
      // Frames of 3 to 31 bytes take one 16-byte test or two.
      if (frameBytes < 32)
        return FrameBits16(frames, count, frameBytes, ByteTest128Of(format), bits);
      return WideFrameBitsAvx2(frames, count, frameBytes, test, bits);
  }
}

#endif

}  // namespace

bool IsZeroFrameAt(const unsigned char* frame, const SampleFormat& format) {
  if (format.IsFloat()) {
    for (int32_t c = 0; c < format.channels; ++c) {
      if (!IsZeroFloatSample(frame + c * format.bytesPerSample, format.bytesPerSample))
        return false;
    }
    return true;
  }
  const unsigned char silence = format.SilenceByte();
  const int32_t bytes = format.BytesPerFrame();
  for (int32_t i = 0; i < bytes; ++i) {
    if (frame[i] != silence) return false;
  }
  return true;
}

void ZeroFrameBits(const unsigned char* frames, int32_t count, const SampleFormat& format,
                   uint64_t* bits) {
  if (count <= 0) return;
  std::fill_n(bits, (int64_t{count} + kWordFrames - 1) / kWordFrames, 0);
  int32_t done = 0;
#ifdef QUORVEL_X86_ZERO_RUN_KERNELS
  const KernelSet set = ActiveKernelSet();
  if (set == KernelSet::kAvx2) done = ZeroBitsAvx2(frames, count, format, bits);
  if (set == KernelSet::kSse2) done = ZeroBitsSse2(frames, count, format, bits);
#endif
  ZeroBitsFrom(frames, done, count, format, bits);
}

RunScan LowestZeroRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                      int32_t minRun, int32_t zerosBefore) {
  return LowestRun(count, minRun, zerosBefore, [&](int32_t first, int32_t length, uint64_t* bits) {
    ZeroFrameBits(frames + OffsetOf(first, format.BytesPerFrame()), length, format, bits);
  });
}

RunScan HighestZeroRun(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       int32_t minRun, int32_t zerosAfter) {
  return HighestRun(count, minRun, zerosAfter, [&](int32_t first, int32_t length, uint64_t* bits) {
    ZeroFrameBits(frames + OffsetOf(first, format.BytesPerFrame()), length, format, bits);
  });
}

}  // namespace quorvel
