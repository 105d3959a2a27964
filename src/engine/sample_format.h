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

  constexpr bool IsFloat() const { return kind == SampleKind::kFloat; }
  constexpr int32_t BitsPerSample() const { return 8 * bytesPerSample; }
  constexpr int32_t BytesPerFrame() const { return bytesPerSample * channels; }
  constexpr int64_t BytesOf(int64_t frames) const { return frames * BytesPerFrame(); }
  // The largest sample value of an integer format (2^(B-1) - 1); 1 for floats.
  constexpr int64_t FullScale() const {
    return IsFloat() ? 1 : (int64_t{1} << (BitsPerSample() - 1)) - 1;
  }
  // The byte that every byte of a silent frame holds: 0x80 for 8 bits (unsigned, silence at 128),
  // else 0.
  constexpr unsigned char SilenceByte() const {
    return kind == SampleKind::kUnsignedInt ? 0x80 : 0x00;
  }
  constexpr bool operator==(const SampleFormat&) const = default;
};

// A SampleFormat as plain fields, for records that are kept as bytes (a journal's copy of an edit).
struct SampleFormatRecord {
  SampleKind kind;
  int32_t bytesPerSample;
  int32_t channels;

  static constexpr SampleFormatRecord Of(const SampleFormat& format) {
    return {format.kind, format.bytesPerSample, format.channels};
  }
  constexpr SampleFormat Format() const { return {kind, bytesPerSample, channels}; }
};

// A layout that Open takes: 8, 16, 24 or 32-bit integers (8 bits unsigned), 32 or 64-bit floats,
// 1 to 32 channels.
constexpr bool IsTakenFormat(const SampleFormat& format) {
  const int32_t bytes = format.bytesPerSample;
  const bool sizeTaken = format.kind == SampleKind::kFloat         ? (bytes == 4 || bytes == 8)
                         : format.kind == SampleKind::kUnsignedInt ? bytes == 1
                         : format.kind == SampleKind::kSignedInt   ? (bytes >= 2 && bytes <= 4)
                                                                   : false;
  return sizeTaken && format.channels >= 1 && format.channels <= 32;
}

// The format of an audio CD: 16-bit signed stereo.
inline constexpr SampleFormat kCdFormat{};

}  // namespace quorvel
