// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "engine/format_kernels.h"
#include "engine/sample_format.h"
#include "engine/wav_types.h"
#include "engine/zero_run_kernels.h"

namespace quorvel {

// A scan window in memory: its frames as the file holds them, in the file's format.
class MemoryWindow {
 public:
  MemoryWindow(std::span<const unsigned char> bytes, const SampleFormat& format)
      : bytes_(bytes.data()),
        length_(static_cast<int32_t>(bytes.size() / static_cast<size_t>(format.BytesPerFrame()))),
        format_(format) {}
  explicit MemoryWindow(std::span<const StereoFrame> frames)
      : bytes_(reinterpret_cast<const unsigned char*>(frames.data())),
        length_(static_cast<int32_t>(frames.size())),
        format_(kCdFormat) {}

  size_t size() const { return static_cast<size_t>(length_); }
  const SampleFormat& Format() const { return format_; }
  const unsigned char* FrameAt(int32_t index) const {
    return bytes_ + static_cast<size_t>(index) * static_cast<size_t>(format_.BytesPerFrame());
  }
  bool IsZero(int32_t index) const { return IsZeroFrameAt(FrameAt(index), format_); }
  bool IsLoud(int32_t index, const LoudEnergy& energy) const {
    return IsLoudFrameAt(FrameAt(index), format_, energy);
  }
  // Index of the last zero frame in [0, end), or -1 when there is none.
  int32_t LastZeroBelow(int32_t end) const { return LastZeroFrameOf(bytes_, end, format_); }
  // Index of the first zero frame in [begin, size()), or size() when there is none.
  int32_t FirstZeroFrom(int32_t begin) const {
    return begin + FirstZeroFrameOf(FrameAt(begin), length_ - begin, format_);
  }

 private:
  const unsigned char* bytes_;
  int32_t length_;
  SampleFormat format_;
};

}  // namespace quorvel
