// SPDX-License-Identifier: MIT
#include "engine/frame_energies.h"

#include <cstddef>

#include "engine/sample_bytes.h"
#include "engine/sample_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The vector forms need x86-64, where SSE2 is part of the baseline and Energies16Sse2 needs no
// target attribute, and GNU attributes, with which Energies16Avx2 turns on AVX2 for itself alone.
// Elsewhere a VectorNarrow that returns 0 leaves every frame to PortableNarrow.
#define QUORVEL_X86_FRAME_ENERGIES 1
#endif

namespace quorvel {
namespace {

using sample_bytes::Load;
using sample_bytes::SignedAt;

// Both factors are widened before the product, so the offset may exceed 32 bits. A negative frame
// would wrap to a huge offset.
size_t Offset(int32_t frame, int32_t frameBytes) {
  return static_cast<size_t>(frame) * static_cast<size_t>(frameBytes);
}

// Finishes what VectorNarrow left: first is the next frame to do, and both frames and out are
// still indexed from the start of the span.
void PortableNarrow(const unsigned char* frames, int32_t first, int32_t count,
                    const SampleFormat& format, uint64_t* out) {
  const int32_t bytes = format.bytesPerSample;
  const int32_t frameBytes = format.BytesPerFrame();
  for (int32_t i = first; i < count; ++i) {
    const unsigned char* frame = frames + Offset(i, frameBytes);
    uint64_t sum = 0;
    for (int32_t c = 0; c < format.channels; ++c) {
      const int64_t s = SignedAt(frame + c * bytes, bytes);
      // The square fits easily: the lowest 24-bit sample, -2^23, gives 2^46.
      sum += static_cast<uint64_t>(s * s);
    }
    out[i] = sum;
  }
}

#ifdef QUORVEL_X86_FRAME_ENERGIES

// 16-bit stereo: pmaddwd gives l * l + r * r, at most 2^31 (two samples of -32768), exact as an
// unsigned lane; mono: each sample widened to 32 bits and squared (at most 2^30).
template <int32_t kChannels>
int32_t Energies16Sse2(const unsigned char* frames, int32_t count, uint64_t* out) {
  // A vector holds eight 16-bit samples: eight mono frames or four stereo ones.
  constexpr int32_t kPerVector = 8 / kChannels;
  const __m128i zero = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + kPerVector <= count; i += kPerVector) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + Offset(i, 2 * kChannels)));
    if constexpr (kChannels == 2) {
      const __m128i sums = _mm_madd_epi16(v, v);
      // Interleaving with zero widens each sum without a sign. For l = r = -32768 the lane is
      // 0x80000000, which must become 2147483648; sign extension would make it negative.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(sums, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi32(sums, zero));
    } else {
      // The two multiplications give the low and high 16 bits of each square, and the unpacks join
      // them again: 300 * 300 = 90000 is low 24464 and high 1 (65536 + 24464).
      const __m128i low = _mm_mullo_epi16(v, v);
      const __m128i high = _mm_mulhi_epi16(v, v);
      const __m128i first = _mm_unpacklo_epi16(low, high);  // squares of samples 0-3
      const __m128i second = _mm_unpackhi_epi16(low, high);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(first, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 2), _mm_unpackhi_epi32(first, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpacklo_epi32(second, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 6), _mm_unpackhi_epi32(second, zero));
    }
  }
  // The number of frames written, whole vectors only: 11 mono frames return 8, and the last 3 are
  // the caller's.
  return i;
}

// May run only on a processor with AVX2; VectorNarrow calls it for KernelSet::kAvx2 alone.
template <int32_t kChannels>
[[gnu::target("avx2")]] int32_t Energies16Avx2(const unsigned char* frames, int32_t count,
                                               uint64_t* out) {
  constexpr int32_t kPerVector = 16 / kChannels;
  int32_t i = 0;
  for (; i + kPerVector <= count; i += kPerVector) {
    const unsigned char* at = frames + Offset(i, 2 * kChannels);
    if constexpr (kChannels == 2) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      const __m256i sums = _mm256_madd_epi16(v, v);
      // The sums lie in frame order, so each 128-bit half is widened as a whole. A 256-bit unpack
      // works within the halves and would put frames 0, 1, 4 and 5 together.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                          _mm256_cvtepu32_epi64(_mm256_castsi256_si128(sums)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 4),
                          _mm256_cvtepu32_epi64(_mm256_extracti128_si256(sums, 1)));
    } else {
      // Sixteen mono samples take two rounds of eight, since eight squares of 32 bits fill a
      // vector; the second round writes from out[i + 8] on.
      for (int32_t half = 0; half < 2; ++half) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * half));
        const __m256i wide = _mm256_cvtepi16_epi32(v);
        const __m256i squares = _mm256_mullo_epi32(wide, wide);
        uint64_t* to = out + i + 8 * half;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_cvtepu32_epi64(_mm256_castsi256_si128(squares)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 4),
                            _mm256_cvtepu32_epi64(_mm256_extracti128_si256(squares, 1)));
      }
    }
  }
  return i;
}

// Returns how many frames from the start have their energy in out. Zero is a normal answer, given
// for other sample sizes, for more than two channels and for the portable set.
int32_t VectorNarrow(const unsigned char* frames, int32_t count, const SampleFormat& format,
                     uint64_t* out) {
  if (format.bytesPerSample != 2 || format.channels > 2) return 0;
  const bool stereo = format.channels == 2;
  switch (ActiveKernelSet()) {
    case KernelSet::kAvx2:
      return stereo ? Energies16Avx2<2>(frames, count, out) : Energies16Avx2<1>(frames, count, out);
    case KernelSet::kSse2:
      return stereo ? Energies16Sse2<2>(frames, count, out) : Energies16Sse2<1>(frames, count, out);
    case KernelSet::kPortable:
      break;
  }
  return 0;
}

#else

int32_t VectorNarrow(const unsigned char*, int32_t, const SampleFormat&, uint64_t*) {
  return 0;
}

#endif

template <typename Sample>
void RealOf(const unsigned char* frames, int32_t count, int32_t channels, double* out) {
  const size_t frameBytes = sizeof(Sample) * static_cast<size_t>(channels);
  for (int32_t i = 0; i < count; ++i) {
    const unsigned char* frame = frames + static_cast<size_t>(i) * frameBytes;
    double sum = 0.0;
    for (int32_t c = 0; c < channels; ++c) {
      // Widening comes before squaring, so a float of 1e30 gives 1e60 rather than infinity; finite
      // samples overflow only when they are 8 bytes wide.
      const double s = Load<Sample>(frame + c * sizeof(Sample));
      sum += s * s;  // a NaN stays NaN, an overflow becomes infinity
    }
    out[i] = sum;
  }
}

}  // namespace

// The vector form takes a prefix and the portable loop the rest, so the split shows in no result.
// out needs room for count entries; the vector stores stay within them.
void NarrowFrameEnergies(const unsigned char* frames, int32_t count, const SampleFormat& format,
                         uint64_t* out) {
  if (count <= 0) return;
  const int32_t done = VectorNarrow(frames, count, format, out);
  PortableNarrow(frames, done, count, format, out);
}

void WideFrameEnergies(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       unsigned __int128* out) {
  const int32_t frameBytes = format.BytesPerFrame();
  for (int32_t i = 0; i < count; ++i) {
    const unsigned char* frame = frames + Offset(i, frameBytes);
    // A sample of -2^31 squares to 2^62, which int64_t still holds, but four such channels sum to
    // 2^64, one more than 64 bits can count.
    unsigned __int128 sum = 0;
    for (int32_t c = 0; c < format.channels; ++c) {
      const int64_t s = Load<int32_t>(frame + 4 * c);
      sum += static_cast<uint64_t>(s * s);
    }
    out[i] = sum;
  }
}

void RealFrameEnergies(const unsigned char* frames, int32_t count, const SampleFormat& format,
                       double* out) {
  // Any size other than 4 is read as double, so format must be a float format.
  if (format.bytesPerSample == 4) return RealOf<float>(frames, count, format.channels, out);
  RealOf<double>(frames, count, format.channels, out);
}

}  // namespace quorvel
