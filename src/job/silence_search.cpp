// SPDX-License-Identifier: MIT
#include "job/silence_search.h"

#include <algorithm>

#include "engine/sample_kernels.h"

namespace quorvel {
namespace {

constexpr int kLoudRun = 4;  // consecutive loud frames that mark where analog silence ends

// The searches, for a window in memory and for one read a piece at a time.
template <typename Window>
int32_t StartCutIn(Window&& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return 0;
  // The top of the highest long-enough zero run, or the end of the zero frames that start the
  // audio.
  const RunScan run = window.HighestZeroRun(rule.minZeroRun);
  const int32_t cut = run.found ? run.edge : run.open;
  if (rule.digitalOnly) return cut;

  // Upward past quiet frames to the first of kLoudRun consecutive loud ones.
  const RunScan loud = window.LowestLoudRun(cut, kLoudRun, rule.thresholdEnergy);
  return loud.found ? loud.edge : length - loud.open;
}

template <typename Window>
int32_t EndCutIn(Window&& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return 0;
  // The first frame of the lowest long-enough zero run, or of the zero frames that end the audio.
  const RunScan run = window.LowestZeroRun(rule.minZeroRun);
  if (rule.digitalOnly) return run.found ? run.edge : length - run.open;

  // From MinZeroRun frames into the run (or the last frame) downward past quiet frames to just
  // after the last of kLoudRun consecutive loud ones.
  const int32_t from = run.found ? run.edge + std::max(rule.minZeroRun, 1) - 1 : length - 1;
  const RunScan loud = window.HighestLoudRun(from + 1, kLoudRun, rule.thresholdEnergy);
  return loud.found ? loud.edge : loud.open;
}

}  // namespace

LoudEnergy ThresholdEnergy(const TrimSettings& settings, const SampleFormat& format) {
  if (format.IsFloat()) {
    const double level = SilenceAmplitude(settings);
    return {0, level * level};
  }
  // At least 1: a level that rounds to 0 on a coarse scale (8 bits below -48 dB) would make even
  // a zero frame loud, and the analog search would then put back the silence the digital one cut.
  const int64_t level = std::max<int64_t>(SilenceThresholdOnScale(settings, format.FullScale()), 1);
  return {level * level, 0.0};
}

int32_t FindStartCut(std::span<const StereoFrame> window, const SilenceRule& rule) {
  return StartCutIn(MemoryWindow(window), rule);
}

int32_t FindStartCut(const MemoryWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule);
}

int32_t FindStartCut(PagedWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule);
}

int32_t FindEndCut(std::span<const StereoFrame> window, const SilenceRule& rule) {
  return EndCutIn(MemoryWindow(window), rule);
}

int32_t FindEndCut(const MemoryWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule);
}

int32_t FindEndCut(PagedWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule);
}

}  // namespace quorvel
