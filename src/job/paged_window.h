// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/wav_types.h"

namespace quorvel {

// A scan window longer than the scan buffer (a file of a very high sample rate): its frames are
// read from the file one piece of the buffer's length at a time, as the search reaches them, so
// that memory stays bounded whatever the rate.
class PagedWindow {
 public:
  // Reads the window's frames [first, first + piece.size()) into piece.
  using Reader = std::function<void(std::span<StereoFrame> piece, int32_t first)>;

  PagedWindow(std::span<StereoFrame> buffer, int32_t length, Reader read);

  size_t size() const { return static_cast<size_t>(length_); }
  // The frame at index; valid until the next access.
  const StereoFrame& operator[](int32_t index) {
    Load(index);
    return buffer_[static_cast<size_t>(index - first_)];
  }
  // Index of the last zero frame (both samples 0) in [0, end), or -1 when there is none.
  int32_t LastZeroBelow(int32_t end);
  // Index of the first zero frame in [begin, size()), or size() when there is none.
  int32_t FirstZeroFrom(int32_t begin);

 private:
  void Load(int32_t index);

  std::span<StereoFrame> buffer_;
  int32_t length_;
  Reader read_;
  int32_t first_ = 0;   // window index of the piece in the buffer
  int32_t loaded_ = 0;  // frames of it; 0 before the first read
};

}  // namespace quorvel
