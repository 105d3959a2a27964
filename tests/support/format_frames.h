// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/sample_format.h"

namespace quorvel::test {

// The frame lengths the zero-frame kernels treat apart: 1, 2, 4 and 8 bytes as vector lanes,
// 3 to 15 bytes one 16-byte load each, longer frames a few loads each, in every sample kind.
std::vector<SampleFormat> ZeroTestFormats();
// "u8x2", "s24x6", "f64x32": kind, bits and channels.
std::string FormatName(const SampleFormat& format);

// What a frame of a test window holds.
enum class FrameKind {
  kZero,      // silent (floats: +0.0 and -0.0 at random)
  kNearZero,  // silent but for one bit (never a float's sign bit): not zero
  kDither,    // samples of -1, 0 or +1 step (2^-15 for floats): zero when all are 0
  kLoud,      // samples of about half full scale
};

// Frames of the format, one of each kind given, and which of them are zero frames, as the
// definition says (worked out here, not by the engine).
struct KindFrames {
  std::vector<unsigned char> bytes;
  std::vector<bool> zero;
};
KindFrames FramesOfKinds(const SampleFormat& format, const std::vector<FrameKind>& kinds,
                         std::mt19937& random);

}  // namespace quorvel::test
