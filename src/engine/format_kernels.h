// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/sample_format.h"

namespace quorvel {

// The per-sample loops of the level passes and the silence search for every sample format, on
// the file's bytes as read. The peak and the scaling of 16-bit samples (any channel count) go to
// the kernels of sample_kernels.h; 24-bit, 32-bit and float samples have a portable loop and an
// SSE2 and an AVX2 one that give its results byte for byte (KernelSet); 8-bit samples have the
// portable loop only. The lane extremes of the pictures have vector loops for every format. The
// zero-frame tests are in zero_run_kernels.h.

// An integer sample as a signed value (8 bits: the byte - 128).
int64_t IntegerSampleAt(const unsigned char* at, int32_t bytesPerSample);
// A float sample of 4 or 8 bytes, as a double.
double FloatSampleAt(const unsigned char* at, int32_t bytesPerSample);

// The analog threshold as the square of the threshold level T: an exact integer for integer
// formats, a double for floats.
struct LoudEnergy {
  constexpr LoudEnergy(int64_t integerEnergy = 0, double realEnergy = 0.0)
      : integer(integerEnergy), real(realEnergy) {}
  bool operator==(const LoudEnergy&) const = default;

  int64_t integer;
  double real;
};
// A frame of C channels is loud when 2 * (the sum over its channels of s * s) reaches C * T * T,
// so that a level means the same for every channel count (for stereo: L * L + R * R >= T * T):
// exactly, in integers (128 bits where 64 do not hold it); in double for floats, where a NaN is
// always loud.
bool IsLoudFrameAt(const unsigned char* frame, const SampleFormat& format,
                   const LoudEnergy& energy);
// Sets bit i % 64 of bits[i / 64] for each loud frame i from `first` to count - 1 of `frames`,
// frame by frame as IsLoudFrameAt judges them (the other bits stay as they are).
void MarkLoudFrames(const unsigned char* frames, int32_t first, int32_t count,
                    const SampleFormat& format, const LoudEnergy& energy, uint64_t* bits);

// What the peak measurement has seen so far: the lowest and highest integer sample, or the
// largest magnitude of the finite float samples.
struct SampleRange {
  int64_t low = 0;
  int64_t high = 0;
  double magnitude = 0.0;
};
// Extends `range` to cover the `count` samples at `samples`.
void ExtendRange(const unsigned char* samples, size_t count, const SampleFormat& format,
                 SampleRange& range);

// The lowest and highest sample of each of two lanes: lane 0 holds the even-numbered samples of a
// stretch, lane 1 the odd-numbered ones (the left and the right channel of stereo frames).
// Integers as signed values (8 bits: the byte - 128); floats as doubles, with a NaN taken as 0
// (a picture has no place for it) and infinities as they are. A lane that has seen no sample
// keeps the start values, which no sample reaches.
struct LaneExtremes {
  std::array<int64_t, 2> low{std::numeric_limits<int64_t>::max(),
                             std::numeric_limits<int64_t>::max()};
  std::array<int64_t, 2> high{std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::min()};
  std::array<double, 2> lowReal{std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::infinity()};
  std::array<double, 2> highReal{-std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
};
// Extends `extremes` by the `count` samples at `samples`, the first of them in lane 0.
void ExtendLaneExtremes(const unsigned char* samples, size_t count, const SampleFormat& format,
                        LaneExtremes& extremes);

// Scales the `count` integer samples at `samples`: s becomes (s * gain) >> 13 in 64 bits,
// rounding toward minus infinity (8 bits: on the byte - 128, then + 128). The passes only use
// gains for which every result fits the sample.
void ScaleIntegerSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                         int64_t gain);
// Scales the `count` float samples at `samples`: s becomes s * gain in double, rounded to the
// nearest value of the sample's size; samples that are not finite stay as they are.
void ScaleFloatSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                       double gain);

}  // namespace quorvel
