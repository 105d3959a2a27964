// SPDX-License-Identifier: MIT
#include "job/window_envelope.h"

#include <algorithm>
#include <cmath>

#include "engine/format_kernels.h"

namespace quorvel {
namespace {

// A sample value on the 16-bit scale of the picture. Both mappings keep the order of the
// values, so the extremes of a column map to the extremes of its mapped samples.
int16_t IntegerDisplayLevel(int64_t sample, int32_t bitsPerSample) {
  const int shift = bitsPerSample - 16;
  return static_cast<int16_t>(shift >= 0 ? sample >> shift : sample * (int64_t{1} << -shift));
}

// Clipped to full scale; the kernels have taken a NaN as 0.
int16_t FloatDisplayLevel(double sample) {
  return static_cast<int16_t>(
      std::clamp(std::lround(std::clamp(sample, -2.0, 2.0) * 32767.0), -32768L, 32767L));
}

struct LaneLevels {
  int16_t low;
  int16_t high;
};

LaneLevels LevelsOfLane(const LaneExtremes& extremes, const SampleFormat& format, size_t lane) {
  if (format.IsFloat()) {
    return {FloatDisplayLevel(extremes.lowReal[lane]), FloatDisplayLevel(extremes.highReal[lane])};
  }
  return {IntegerDisplayLevel(extremes.low[lane], format.BitsPerSample()),
          IntegerDisplayLevel(extremes.high[lane], format.BitsPerSample())};
}

// Stereo: a lane per channel. Any other count: the extremes over all channels, in both lanes
// (the kernels' two lanes are then only the samples' parity, so they are joined).
EnvelopeColumn ColumnOf(LaneExtremes extremes, const SampleFormat& format) {
  if (format.channels != 2) {
    extremes.low[0] = std::min(extremes.low[0], extremes.low[1]);
    extremes.high[0] = std::max(extremes.high[0], extremes.high[1]);
    extremes.lowReal[0] = std::min(extremes.lowReal[0], extremes.lowReal[1]);
    extremes.highReal[0] = std::max(extremes.highReal[0], extremes.highReal[1]);
  }
  const LaneLevels left = LevelsOfLane(extremes, format, 0);
  const LaneLevels right = format.channels == 2 ? LevelsOfLane(extremes, format, 1) : left;
  return {left.low, left.high, right.low, right.high};
}

// One pass of the lane kernels per column, over the frames as the window holds them (a paged
// window a piece at a time).
template <typename Window>
std::vector<EnvelopeColumn> EnvelopeOf(Window& frames, int32_t columns) {
  const SampleFormat& format = frames.Format();
  const int64_t length = static_cast<int64_t>(frames.size());
  const int64_t count = std::min<int64_t>(std::max(columns, 0), length);
  std::vector<EnvelopeColumn> envelope(static_cast<size_t>(count));
  for (int64_t c = 0; c < count; ++c) {
    const auto last = static_cast<int32_t>((c + 1) * length / count);
    LaneExtremes extremes;
    for (auto first = static_cast<int32_t>(c * length / count); first < last;) {
      const std::span<const unsigned char> run = frames.FramesFrom(first, last - first);
      ExtendLaneExtremes(run.data(), run.size() / static_cast<size_t>(format.bytesPerSample),
                         format, extremes);
      first += static_cast<int32_t>(run.size() / static_cast<size_t>(format.BytesPerFrame()));
    }
    envelope[static_cast<size_t>(c)] = ColumnOf(extremes, format);
  }
  return envelope;
}

}  // namespace

std::vector<EnvelopeColumn> WindowEnvelope(std::span<const StereoFrame> frames, int32_t columns) {
  MemoryWindow window(frames);
  return EnvelopeOf(window, columns);
}

std::vector<EnvelopeColumn> WindowEnvelope(std::span<const unsigned char> bytes,
                                           const SampleFormat& format, int32_t columns) {
  MemoryWindow window(bytes, format);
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
