// SPDX-License-Identifier: MIT
#include "job/window_envelope.h"

#include <algorithm>

namespace quorvel {
namespace {

// For a window in memory (a span) and for one read a piece at a time.
template <typename Window>
std::vector<EnvelopeColumn> EnvelopeOf(Window& frames, int32_t columns) {
  const int64_t length = static_cast<int64_t>(frames.size());
  const int64_t count = std::min<int64_t>(std::max(columns, 0), length);
  std::vector<EnvelopeColumn> envelope(static_cast<size_t>(count));
  for (int64_t c = 0; c < count; ++c) {
    const int64_t first = c * length / count;
    const int64_t last = (c + 1) * length / count;
    int16_t leftMin = frames[first].left, leftMax = leftMin;
    int16_t rightMin = frames[first].right, rightMax = rightMin;
    for (int64_t i = first + 1; i < last; ++i) {
      leftMin = std::min(leftMin, frames[i].left);
      leftMax = std::max(leftMax, frames[i].left);
      rightMin = std::min(rightMin, frames[i].right);
      rightMax = std::max(rightMax, frames[i].right);
    }
    envelope[c] = {leftMin, leftMax, rightMin, rightMax};
  }
  return envelope;
}

}  // namespace

std::vector<EnvelopeColumn> WindowEnvelope(std::span<const StereoFrame> frames, int32_t columns) {
  return EnvelopeOf(frames, columns);
}

WindowPicture PictureOfWindow(std::span<const StereoFrame> window, int32_t firstFrame,
                              int32_t cut) {
  return {firstFrame, static_cast<int32_t>(window.size()), cut, WindowEnvelope(window)};
}

WindowPicture PictureOfWindow(PagedWindow& window, int32_t firstFrame, int32_t cut) {
  return {firstFrame, static_cast<int32_t>(window.size()), cut,
          EnvelopeOf(window, kEnvelopeColumns)};
}

}  // namespace quorvel
