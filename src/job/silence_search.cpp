// SPDX-License-Identifier: MIT
#include "job/silence_search.h"

#include <algorithm>

#include "engine/sample_kernels.h"

namespace quorvel {
namespace {

constexpr int kLoudRun = 4;  // consecutive loud frames that mark where analog silence ends

bool IsZero(const StereoFrame& frame) {
  return frame.left == 0 && frame.right == 0;
}

bool IsLoud(const StereoFrame& frame, int64_t thresholdEnergy) {
  const int64_t left = frame.left;
  const int64_t right = frame.right;
  return left * left + right * right >= thresholdEnergy;
}

int32_t LastZeroBelow(std::span<const StereoFrame> window, int32_t end) {
  return LastZeroFrame(window.data(), end);
}

int32_t LastZeroBelow(PagedWindow& window, int32_t end) {
  return window.LastZeroBelow(end);
}

int32_t FirstZeroFrom(std::span<const StereoFrame> window, int32_t begin) {
  return begin + FirstZeroFrame(window.data() + begin, static_cast<int32_t>(window.size()) - begin);
}

int32_t FirstZeroFrom(PagedWindow& window, int32_t begin) {
  return window.FirstZeroFrom(begin);
}

// The searches, for a window in memory (a span) and for one read a piece at a time.
template <typename Window>
int32_t StartCutIn(Window& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return 0;
  // Downward from the top: stop MinZeroRun frames into the highest long-enough zero run, or at
  // frame 0 with the count of the zero frames that start the audio.
  int32_t index = length - 1;
  int32_t count = 0;
  for (;;) {
    // A non-zero frame only resets the count: go straight to the next zero frame below.
    if (count == 0) index = std::max(LastZeroBelow(window, index + 1), 0);
    count = IsZero(window[index]) ? count + 1 : 0;
    if (index == 0 || count >= rule.minZeroRun) break;
    --index;
  }
  int32_t cut = index + count;
  if (rule.digitalOnly) return cut;

  // Upward past quiet frames to the first of kLoudRun consecutive loud ones.
  int32_t k = cut;
  count = 0;
  while (k < length && count < kLoudRun) {
    count = IsLoud(window[k], rule.thresholdEnergy) ? count + 1 : 0;
    ++k;
  }
  return k - count;
}

template <typename Window>
int32_t EndCutIn(Window& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return 0;
  // Upward from the bottom: stop MinZeroRun frames into the lowest long-enough zero run, or at
  // the last frame with the count of the zero frames that end the audio.
  int32_t index = 0;
  int32_t count = 0;
  for (;;) {
    // A non-zero frame only resets the count: go straight to the next zero frame above.
    if (count == 0) index = std::min(FirstZeroFrom(window, index), length - 1);
    count = IsZero(window[index]) ? count + 1 : 0;
    if (index == length - 1 || count >= rule.minZeroRun) break;
    ++index;
  }
  if (rule.digitalOnly) return index + 1 - count;

  // Downward past quiet frames to just after the last of kLoudRun consecutive loud ones.
  int32_t k = index;
  count = 0;
  while (k >= 0 && count < kLoudRun) {
    count = IsLoud(window[k], rule.thresholdEnergy) ? count + 1 : 0;
    --k;
  }
  return k + 1 + count;
}

}  // namespace

int32_t FindStartCut(std::span<const StereoFrame> window, const SilenceRule& rule) {
  return StartCutIn(window, rule);
}

int32_t FindStartCut(PagedWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule);
}

int32_t FindEndCut(std::span<const StereoFrame> window, const SilenceRule& rule) {
  return EndCutIn(window, rule);
}

int32_t FindEndCut(PagedWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule);
}

}  // namespace quorvel
