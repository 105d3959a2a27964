// SPDX-License-Identifier: MIT
#include "job/silence_search.h"

#include <algorithm>
#include <vector>

#include "engine/loud_window_runs.h"
#include "engine/sample_kernels.h"

namespace quorvel {
namespace {

constexpr int kLoudRun = 4;  // consecutive loud frames that mark where analog silence ends
constexpr int32_t kAsideFrames = 1024;

// The two readers of the RMS search: a window in memory serves both; one read a piece at a time
// keeps its piece for the frames that enter the RMS window and reads those that leave it aside.
struct WindowReaders {
  FrameReader trail;
  FrameReader lead;
};

WindowReaders ReadersOf(const MemoryWindow& window, std::vector<unsigned char>&) {
  FrameReader read = [&window](int32_t index, int32_t count) {
    return window.FramesFrom(index, count);
  };
  return {read, read};
}

WindowReaders ReadersOf(PagedWindow& window, std::vector<unsigned char>& aside) {
  aside.resize(static_cast<size_t>(window.Format().BytesOf(kAsideFrames)));
  return {[&window, &aside](int32_t index, int32_t count) {
            return window.ReadAside(aside, index, std::min(count, kAsideFrames));
          },
          [&window](int32_t index, int32_t count) { return window.FramesFrom(index, count); }};
}

LoudWindowRule WindowRuleOf(const SilenceRule& rule) {
  return {rule.rmsWindow, rule.thresholdEnergy};
}

// Upward from `begin` to the first loud frame of the first window of the sound (the window
// length frames from its top when the sound may go on beyond it); the window's length when every
// window is quiet.
template <typename Window>
int32_t RmsStartCut(Window& window, int32_t begin, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  std::vector<unsigned char> aside;
  const WindowReaders read = ReadersOf(window, aside);
  const RunScan run = LowestLoudWindowRun(read.trail, read.lead, begin, length, window.Format(),
                                          WindowRuleOf(rule));
  if (!run.found && run.open == 0) return length;
  const int32_t first = run.found ? run.edge : length - rule.rmsWindow - run.open + 1;
  const RunScan loud = window.LowestLoudRun(first, 1, rule.thresholdEnergy);
  return loud.found ? loud.edge : length;
}

// Downward from the frames below `end` (the digital cut) to just after the last loud frame of the
// last window of the sound; 0 when every window is quiet.
template <typename Window>
int32_t RmsEndCut(Window& window, int32_t end, const SilenceRule& rule) {
  std::vector<unsigned char> aside;
  const WindowReaders read = ReadersOf(window, aside);
  const RunScan run =
      HighestLoudWindowRun(read.trail, read.lead, end, window.Format(), WindowRuleOf(rule));
  if (!run.found && run.open == 0) return 0;
  const int32_t top = run.found ? run.edge : rule.rmsWindow + run.open - 1;
  const RunScan loud = window.HighestLoudRun(top, 1, rule.thresholdEnergy);
  return loud.found ? loud.edge : 0;
}

// The margin moves the start cut back by up to marginFrames frames, over the silence the
// analog search passed and the zero frames that end at the digital cut, but no further.
template <typename Window>
int32_t StartWithMargin(Window& window, int32_t digitalCut, int32_t cut, int32_t marginFrames) {
  if (marginFrames <= 0) return cut;
  const auto lowest = static_cast<int32_t>(std::max<int64_t>(int64_t{cut} - marginFrames, 0));
  int32_t bottom = digitalCut;
  while (bottom > lowest && window.IsZero(bottom - 1)) --bottom;
  return std::max(lowest, bottom);
}

template <typename Window>
int32_t EndWithMargin(Window& window, int32_t digitalKeep, int32_t keep, int32_t marginFrames) {
  if (marginFrames <= 0) return keep;
  const auto length = static_cast<int32_t>(window.size());
  const auto highest =
      static_cast<int32_t>(std::min<int64_t>(int64_t{keep} + marginFrames, length));
  int32_t top = digitalKeep;
  while (top < highest && window.IsZero(top)) ++top;
  return std::min(highest, top);
}

// The searches, for a window in memory and for one read a piece at a time.
template <typename Window>
SearchedCut StartCutIn(Window&& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return {};
  // The top of the highest long-enough zero run, or the end of the zero frames that start the
  // audio.
  const RunScan run = window.HighestZeroRun(rule.minZeroRun);
  const int32_t digitalCut = run.found ? run.edge : run.open;
  int32_t cut = digitalCut;
  if (!rule.digitalOnly && rule.rmsWindow > 0) {
    cut = RmsStartCut(window, digitalCut, rule);
  } else if (!rule.digitalOnly) {
    // Upward past quiet frames to the first of kLoudRun consecutive loud ones.
    const RunScan loud = window.LowestLoudRun(digitalCut, kLoudRun, rule.thresholdEnergy);
    cut = loud.found ? loud.edge : length - loud.open;
  }
  return {StartWithMargin(window, digitalCut, cut, rule.marginFrames), cut};
}

template <typename Window>
SearchedCut EndCutIn(Window&& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return {};
  // The first frame of the lowest long-enough zero run, or of the zero frames that end the audio.
  const RunScan run = window.LowestZeroRun(rule.minZeroRun);
  const int32_t digitalKeep = run.found ? run.edge : length - run.open;
  int32_t keep = digitalKeep;
  if (!rule.digitalOnly && rule.rmsWindow > 0) {
    // The windows of the frames before the zero run, as at the start.
    keep = RmsEndCut(window, digitalKeep, rule);
  } else if (!rule.digitalOnly) {
    // From MinZeroRun frames into the run (or the last frame) downward past quiet frames to just
    // after the last of kLoudRun consecutive loud ones.
    const int32_t from = run.found ? run.edge + std::max(rule.minZeroRun, 1) - 1 : length - 1;
    const RunScan loud = window.HighestLoudRun(from + 1, kLoudRun, rule.thresholdEnergy);
    keep = loud.found ? loud.edge : loud.open;
  }
  return {EndWithMargin(window, digitalKeep, keep, rule.marginFrames), keep};
}

}  // namespace

LoudEnergy ThresholdEnergy(const TrimSettings& settings, const SampleFormat& format) {
  return ThresholdEnergyForIndex(settings.silenceLevel, format);
}

LoudEnergy ThresholdEnergyForIndex(int32_t index, const SampleFormat& format) {
  if (format.IsFloat()) {
    const double amplitude = SilenceAmplitudeForIndex(index);
    return {0, amplitude * amplitude};
  }
  // At least 1: a level that rounds to 0 on a coarse scale (8 bits below -48 dB) would make even
  // a zero frame loud, and the analog search would then put back the silence the digital one cut.
  const int64_t level =
      std::max<int64_t>(SilenceThresholdForIndexOnScale(index, format.FullScale()), 1);
  return {level * level, 0.0};
}

int32_t FindStartCut(std::span<const StereoFrame> window, const SilenceRule& rule) {
  return StartCutIn(MemoryWindow(window), rule).cut;
}

int32_t FindStartCut(const MemoryWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule).cut;
}

int32_t FindStartCut(PagedWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule).cut;
}

SearchedCut SearchStartCut(const MemoryWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule);
}

SearchedCut SearchStartCut(PagedWindow& window, const SilenceRule& rule) {
  return StartCutIn(window, rule);
}

int32_t FindEndCut(std::span<const StereoFrame> window, const SilenceRule& rule) {
  return EndCutIn(MemoryWindow(window), rule).cut;
}

int32_t FindEndCut(const MemoryWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule).cut;
}

int32_t FindEndCut(PagedWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule).cut;
}

SearchedCut SearchEndCut(const MemoryWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule);
}

SearchedCut SearchEndCut(PagedWindow& window, const SilenceRule& rule) {
  return EndCutIn(window, rule);
}

}  // namespace quorvel
