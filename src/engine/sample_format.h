// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvel {

// How a sample is stored: unsigned integers (8 bits, silence at the middle), signed integers, or
// IEEE floats.
enum class SampleKind : uint8_t {
  kUnsignedInt = 0,
  kSignedInt = 1,
  kFloat = 2,
};

// The layout of a file's audio: what one sample is and how many make a frame. Every count of
// bytes outside the engine's own kernels comes from here, never from a literal.
struct SampleFormat {
  SampleKind kind = SampleKind::kSignedInt;
  int32_t bytesPerSample = 2;
  int32_t channels = 2;

  constexpr int32_t BitsPerSample() const { return 8 * bytesPerSample; }
  constexpr int32_t BytesPerFrame() const { return bytesPerSample * channels; }
  constexpr int64_t BytesOf(int64_t frames) const { return frames * BytesPerFrame(); }
  // The largest sample value of an integer format (2^(B-1) - 1); 1 for floats.
  constexpr int64_t FullScale() const {
    return kind == SampleKind::kFloat ? 1 : (int64_t{1} << (BitsPerSample() - 1)) - 1;
  }
  constexpr bool operator==(const SampleFormat&) const = default;
};

// The format of an audio CD: 16-bit signed stereo.
inline constexpr SampleFormat kCdFormat{};

}  // namespace quorvel
