// SPDX-License-Identifier: MIT
#include "job/paged_window.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/sample_kernels.h"

namespace quorvel {

PagedWindow::PagedWindow(std::span<StereoFrame> buffer, int32_t length, Reader read)
    : buffer_(buffer), length_(length), read_(std::move(read)) {
  if (buffer_.empty() && length_ > 0) throw std::logic_error("PagedWindow: no buffer");
}

void PagedWindow::Load(int32_t index) {
  if (index >= first_ && index < first_ + loaded_) return;
  const int32_t piece = static_cast<int32_t>(buffer_.size());
  first_ = index / piece * piece;
  loaded_ = std::min(piece, length_ - first_);
  read_(buffer_.first(static_cast<size_t>(loaded_)), first_);
}

int32_t PagedWindow::LastZeroBelow(int32_t end) {
  while (end > 0) {
    Load(end - 1);
    const int32_t found = LastZeroFrame(buffer_.data(), end - first_);
    if (found >= 0) return first_ + found;
    end = first_;
  }
  return -1;
}

int32_t PagedWindow::FirstZeroFrom(int32_t begin) {
  while (begin < length_) {
    Load(begin);
    const int32_t count = first_ + loaded_ - begin;
    const int32_t found = FirstZeroFrame(buffer_.data() + (begin - first_), count);
    if (found < count) return begin + found;
    begin = first_ + loaded_;
  }
  return length_;
}

}  // namespace quorvel
