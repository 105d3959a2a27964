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

// Upward from `from` past the analog silence: to the first loud frame of the sound by the RMS
// window, or to the first of kLoudRun consecutive loud frames (the window's length less the loud
// frames at its top when there are not so many).
template <typename Window>
int32_t AnalogStart(Window& window, int32_t from, const SilenceRule& rule) {
  if (rule.rmsWindow > 0) return RmsStartCut(window, from, rule);
  const RunScan loud = window.LowestLoudRun(from, kLoudRun, rule.thresholdEnergy);
  return loud.found ? loud.edge : static_cast<int32_t>(window.size()) - loud.open;
}

// Downward from the digital cut (`digitalKeep`; `examined`: the last frame the digital search
// looked at) past the analog silence, to just after the last loud frame of the sound.
template <typename Window>
int32_t AnalogEnd(Window& window, int32_t digitalKeep, int32_t examined, const SilenceRule& rule) {
  // The windows of the frames before the zero run, as at the start.
  if (rule.rmsWindow > 0) return RmsEndCut(window, digitalKeep, rule);
  // From the last frame examined downward past quiet frames to just after the last of kLoudRun
  // consecutive loud ones.
  const RunScan loud = window.HighestLoudRun(examined + 1, kLoudRun, rule.thresholdEnergy);
  return loud.found ? loud.edge : loud.open;
}

// The silence at an edge of the window: its zero frames, and with analog silence what the
// analog search passes next to them.
struct EdgeSilence {
  int32_t zeros = 0;  // the zero frames at the edge
  int32_t end = 0;    // start: where the silence ends; end window: where it starts
};

// At the start: up to the first frame that is not silent.
template <typename Window>
EdgeSilence LeadingSilence(Window& window, const SilenceRule& rule) {
  const int32_t zeros = window.ZeroFramesFrom(0);
  return {zeros, rule.digitalOnly ? zeros : AnalogStart(window, zeros, rule)};
}

// The same at the very end: from just after the last frame that is not silent.
template <typename Window>
EdgeSilence TrailingSilence(Window& window, const SilenceRule& rule) {
  const auto length = static_cast<int32_t>(window.size());
  const int32_t digitalKeep = length - window.ZeroFramesBefore(length);
  return {length - digitalKeep,
          rule.digitalOnly ? digitalKeep : AnalogEnd(window, digitalKeep, length - 1, rule)};
}

// The audio below the zero run that ends at runTop and above the silence at the window's start,
// with the cut at `cut`. A remnant that stays below the silence level is silence: the search
// without the rule passes it too.
template <typename Window>
Remnant StartRemnant(Window& window, const SilenceRule& rule, int32_t runTop, int32_t cut) {
  const int32_t gapStart = runTop - window.ZeroFramesBefore(runTop);
  if (gapStart == 0) return {};  // the run is the silence at the start
  const int32_t silence = LeadingSilence(window, rule).end;
  if (silence >= gapStart) return {};
  return {gapStart - silence, silence, cut - gapStart};
}

// The audio above the zero run that starts at runStart and below the silence at the window's
// end, with the cut (the frames kept) at `keep`.
template <typename Window>
Remnant EndRemnant(Window& window, const SilenceRule& rule, int32_t runStart, int32_t keep) {
  const int32_t gapEnd = runStart + window.ZeroFramesFrom(runStart);
  if (gapEnd == static_cast<int32_t>(window.size())) return {};
  const int32_t silence = TrailingSilence(window, rule).end;
  if (silence <= gapEnd) return {};
  return {silence - gapEnd, gapEnd, gapEnd - keep};
}

// The searches, for a window in memory and for one read a piece at a time. Without the remnant
// rule the cut is the silence at the edge; the margin then moves it back over that silence.
template <typename Window>
SearchedCut StartCutIn(Window&& window, const SilenceRule& rule) {
  if (window.size() == 0) return {};
  if (!rule.removeRemnants) {
    const EdgeSilence silence = LeadingSilence(window, rule);
    return {
        StartWithMargin(window, silence.zeros, silence.end, rule.marginFrames), silence.end, {}};
  }
  // The top of the highest long-enough zero run, or the end of the zero frames that start the
  // audio.
  const RunScan run = window.HighestZeroRun(rule.minZeroRun);
  const int32_t digitalCut = run.found ? run.edge : run.open;
  const int32_t cut = rule.digitalOnly ? digitalCut : AnalogStart(window, digitalCut, rule);
  return {StartWithMargin(window, digitalCut, cut, rule.marginFrames), cut,
          run.found ? StartRemnant(window, rule, run.edge, cut) : Remnant{}};
}

template <typename Window>
SearchedCut EndCutIn(Window&& window, const SilenceRule& rule) {
  const int32_t length = static_cast<int32_t>(window.size());
  if (length == 0) return {};
  if (!rule.removeRemnants) {
    const EdgeSilence silence = TrailingSilence(window, rule);
    return {EndWithMargin(window, length - silence.zeros, silence.end, rule.marginFrames),
            silence.end,
            {}};
  }
  // The first frame of the lowest long-enough zero run, or of the zero frames that end the audio.
  const RunScan run = window.LowestZeroRun(rule.minZeroRun);
  const int32_t digitalKeep = run.found ? run.edge : length - run.open;
  // (The digital search examined MinZeroRun frames into the run, or up to the last frame.)
  const int32_t examined = run.found ? run.edge + std::max(rule.minZeroRun, 1) - 1 : length - 1;
  const int32_t keep =
      rule.digitalOnly ? digitalKeep : AnalogEnd(window, digitalKeep, examined, rule);
  return {EndWithMargin(window, digitalKeep, keep, rule.marginFrames), keep,
          run.found ? EndRemnant(window, rule, run.edge, keep) : Remnant{}};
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
