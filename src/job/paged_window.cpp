// SPDX-License-Identifier: MIT
#include "job/paged_window.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quorvel {

PagedWindow::PagedWindow(std::span<unsigned char> buffer, const SampleFormat& format,
                         int32_t length, ByteReader read)
    : buffer_(buffer),
      format_(format),
      piece_(static_cast<int32_t>(buffer.size() / static_cast<size_t>(format.BytesPerFrame()))),
      length_(length),
      read_(std::move(read)) {
  if (piece_ == 0 && length_ > 0) throw std::logic_error("PagedWindow: no buffer");
}

PagedWindow::PagedWindow(std::span<StereoFrame> buffer, int32_t length, Reader read)
    : PagedWindow(
          {reinterpret_cast<unsigned char*>(buffer.data()), buffer.size_bytes()}, kCdFormat, length,
          [read = std::move(read)](std::span<unsigned char> piece, int32_t first, int32_t count) {
            read({reinterpret_cast<StereoFrame*>(piece.data()), static_cast<size_t>(count)}, first);
          }) {}

void PagedWindow::Load(int32_t index) {
  if (index >= first_ && index < first_ + loaded_) return;
  first_ = index / piece_ * piece_;
  loaded_ = std::min(piece_, length_ - first_);
  read_(buffer_.first(FrameBytes(loaded_)), first_, loaded_);
}

int32_t PagedWindow::LastZeroBelow(int32_t end) {
  while (end > 0) {
    Load(end - 1);
    const int32_t found = LastZeroFrameOf(buffer_.data(), end - first_, format_);
    if (found >= 0) return first_ + found;
    end = first_;
  }
  return -1;
}

int32_t PagedWindow::FirstZeroFrom(int32_t begin) {
  while (begin < length_) {
    Load(begin);
    const int32_t count = first_ + loaded_ - begin;
    const int32_t found =
        FirstZeroFrameOf(buffer_.data() + FrameBytes(begin - first_), count, format_);
    if (found < count) return begin + found;
    begin = first_ + loaded_;
  }
  return length_;
}

}  // namespace quorvel
