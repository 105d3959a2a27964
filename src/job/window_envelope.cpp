// SPDX-License-Identifier: MIT
#include "job/window_envelope.h"

#include <algorithm>
#include <cmath>

#include "engine/format_kernels.h"

namespace quorvel {
namespace {

// The two lanes of a frame: its two channels; else the one channel, or the extremes over all
// channels, in both.
struct Lanes {
  int16_t leftMin;
  int16_t leftMax;
  int16_t rightMin;
  int16_t rightMax;
};

template <typename Window>
Lanes LanesAt(Window& frames, int64_t index) {
  const SampleFormat& format = frames.Format();
  const unsigned char* frame = frames.FrameAt(static_cast<int32_t>(index));
  const int16_t first = DisplayLevel(frame, format);
  if (format.channels == 2) {
    const int16_t second = DisplayLevel(frame + format.bytesPerSample, format);
    return {first, first, second, second};
  }
  // Without a left and a right to tell apart, both lanes get the same range: levels 5, -3 and 9 in
  // one frame give -3 to 9 twice. A single channel skips the loop.
  int16_t low = first;
  int16_t high = first;
  for (int32_t c = 1; c < format.channels; ++c) {
    const int16_t level = DisplayLevel(frame + c * format.bytesPerSample, format);
    low = std::min(low, level);
    high = std::max(high, level);
  }
  return {low, high, low, high};
}

// For a window in memory and for one read a piece at a time.
template <typename Window>
std::vector<EnvelopeColumn> EnvelopeOf(Window& frames, int32_t columns) {
  const int64_t length = static_cast<int64_t>(frames.size());
  // A negative column count becomes 0 and a count above the frames shrinks to them, so each column
  // holds at least one frame, and an empty window yields an empty envelope with no division by
  // zero.
  const int64_t count = std::min<int64_t>(std::max(columns, 0), length);
  std::vector<EnvelopeColumn> envelope(static_cast<size_t>(count));
  for (int64_t c = 0; c < count; ++c) {
    // Whole-number bounds spread the remainder: 1000 frames in 400 columns give column 0 frames 0
    // and 1, column 1 frames 2 to 4. One column's end is the next one's start, so each frame is
    // read once, in ascending order.
    const int64_t first = c * length / count;
    const int64_t last = (c + 1) * length / count;
    const Lanes start = LanesAt(frames, first);
    int16_t leftMin = start.leftMin, leftMax = start.leftMax;
    int16_t rightMin = start.rightMin, rightMax = start.rightMax;
    for (int64_t i = first + 1; i < last; ++i) {
      const Lanes lanes = LanesAt(frames, i);
      leftMin = std::min(leftMin, lanes.leftMin);
      leftMax = std::max(leftMax, lanes.leftMax);
      rightMin = std::min(rightMin, lanes.rightMin);
      rightMax = std::max(rightMax, lanes.rightMax);
    }
    envelope[c] = {leftMin, leftMax, rightMin, rightMax};
  }
  return envelope;
}

}  // namespace

int16_t DisplayLevel(const unsigned char* sample, const SampleFormat& format) {
  if (format.IsFloat()) {
    const double s = FloatSampleAt(sample, format.bytesPerSample);
    // NaN would pass through the clamp and has no defined rounding, so it is drawn as silence.
    if (std::isnan(s)) return 0;
    // The inner clamp keeps infinities within what lround can return; the outer one fits 16 bits:
    // -1.5 rounds to -49151, then becomes -32768.
    return static_cast<int16_t>(
        std::clamp(std::lround(std::clamp(s, -2.0, 2.0) * 32767.0), -32768L, 32767L));
  }
  const int64_t s = IntegerSampleAt(sample, format.bytesPerSample);
  // A 24-bit sample drops its low 8 bits (8388607 becomes 32767); an 8-bit one is multiplied by
  // 256.
  const int shift = format.BitsPerSample() - 16;
  return static_cast<int16_t>(shift >= 0 ? s >> shift : s * (int64_t{1} << -shift));
}

std::vector<EnvelopeColumn> WindowEnvelope(std::span<const StereoFrame> frames, int32_t columns) {
  MemoryWindow window(frames);
  return EnvelopeOf(window, columns);
}

WindowPicture PictureOfWindow(std::span<const StereoFrame> window, int64_t firstFrame,
                              int32_t cut) {
  return PictureOfWindow(MemoryWindow(window), firstFrame, cut);
}

WindowPicture PictureOfWindow(const MemoryWindow& window, int64_t firstFrame, int32_t cut) {
  return {firstFrame, static_cast<int32_t>(window.size()), cut,
          EnvelopeOf(window, kEnvelopeColumns)};
}

WindowPicture PictureOfWindow(PagedWindow& window, int64_t firstFrame, int32_t cut) {
  return {firstFrame, static_cast<int32_t>(window.size()), cut,
          EnvelopeOf(window, kEnvelopeColumns)};
}

}  // namespace quorvel
