// SPDX-License-Identifier: MIT
#include "job/paged_window.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quorvel {

// Searches a window of frames through a buffer that may hold only a part of it. Load brings in the
// piece with a given frame, and each search steps to the next piece by first_ and loaded_, which
// describe the piece last read. A run that reaches the edge of a piece is handed to the next
// kernel call as `open`, so its length carries over the boundary. Kernel results count from the
// bytes passed in and are turned into window indexes here.
PagedWindow::PagedWindow(std::span<unsigned char> buffer, const SampleFormat& format,
                         int32_t length, ByteReader read)
    : buffer_(buffer),
      format_(format),
      piece_(static_cast<int32_t>(buffer.size() / static_cast<size_t>(format.BytesPerFrame()))),
      length_(length),
      read_(std::move(read)) {
  // An empty window may come without a buffer, as its searches load nothing; for a longer one a
  // piece_ of 0 would make Load divide by zero.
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
  // Pieces start at multiples of piece_, whichever way the search walks: with piece_ 1000 and
  // length_ 2500, index 2400 loads frames 2000 to 2499, so loaded_ is 500.
  first_ = index / piece_ * piece_;
  loaded_ = std::min(piece_, length_ - first_);
  read_(buffer_.first(FrameBytes(loaded_)), first_, loaded_);
}

// Each piece is searched with the zero frames that the pieces searched before it end with.
RunScan PagedWindow::HighestZeroRun(int32_t minRun) {
  int32_t open = 0;
  for (int32_t end = length_; end > 0; end = first_) {
    Load(end - 1);
    const RunScan scan = quorvel::HighestZeroRun(buffer_.data(), loaded_, format_, minRun, open);
    if (scan.found) return {true, first_ + scan.edge, 0};
    open = scan.open;
  }
  return {false, 0, open};
}

RunScan PagedWindow::LowestZeroRun(int32_t minRun) {
  int32_t open = 0;
  for (int32_t begin = 0; begin < length_; begin = first_ + loaded_) {
    Load(begin);
    const RunScan scan = quorvel::LowestZeroRun(buffer_.data(), loaded_, format_, minRun, open);
    if (scan.found) return {true, first_ + scan.edge, 0};
    open = scan.open;
  }
  return {false, 0, open};
}

int32_t PagedWindow::ZeroFramesFrom(int32_t begin) {
  int32_t zeros = 0;
  for (int32_t at = begin; at < length_; at = first_ + loaded_) {
    Load(at);
    const int32_t count = first_ + loaded_ - at;
    const int32_t here =
        LeadingZeroFrames(buffer_.data() + FrameBytes(at - first_), count, format_);
    zeros += here;
    // A frame that isn't zero ended the count inside this piece; only a piece that is zero to its
    // end leads to another read.
    if (here < count) break;
  }
  return zeros;
}

int32_t PagedWindow::ZeroFramesBefore(int32_t end) {
  int32_t zeros = 0;
  for (int32_t top = end; top > 0; top = first_) {
    // `top` is one past the last frame wanted: for 1000, with pieces of 1000, this loads frames 0
    // to 999 and not the piece above.
    Load(top - 1);
    const int32_t count = top - first_;
    const int32_t here = TrailingZeroFrames(buffer_.data(), count, format_);
    zeros += here;
    if (here < count) break;
  }
  return zeros;
}

RunScan PagedWindow::LowestLoudRun(int32_t begin, int32_t minRun, const LoudEnergy& energy) {
  int32_t open = 0;
  for (int32_t at = begin; at < length_; at = first_ + loaded_) {
    Load(at);
    const int32_t count = first_ + loaded_ - at;
    const RunScan scan = quorvel::LowestLoudRun(buffer_.data() + FrameBytes(at - first_), count,
                                                format_, energy, minRun, open);
    // The kernel was given the bytes from `at` on, which in the first piece may lie above first_,
    // so its edge counts from `at`.
    if (scan.found) return {true, at + scan.edge, 0};
    open = scan.open;
  }
  return {false, 0, open};
}

RunScan PagedWindow::HighestLoudRun(int32_t end, int32_t minRun, const LoudEnergy& energy) {
  int32_t open = 0;
  for (int32_t top = end; top > 0; top = first_) {
    Load(top - 1);
    const RunScan scan =
        quorvel::HighestLoudRun(buffer_.data(), top - first_, format_, energy, minRun, open);
    if (scan.found) return {true, first_ + scan.edge, 0};
    open = scan.open;
  }
  return {false, 0, open};
}

}  // namespace quorvel
