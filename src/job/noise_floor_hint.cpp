// SPDX-License-Identifier: MIT
#include "job/noise_floor_hint.h"

#include "engine/noise_floor.h"

namespace quorvel {
namespace floor_hint_detail {

int32_t LowestLevelAtOrAbove(double bound) {
  for (int32_t index = static_cast<int32_t>(kSilenceDbTable.size()) - 1; index >= 0; --index) {
    if (kSilenceDbTable[static_cast<size_t>(index)] >= bound) return index;
  }
  return -1;
}

}  // namespace floor_hint_detail

namespace {

using namespace floor_hint_detail;

SilenceRule DigitalRule(const SilenceRule& rule) {
  SilenceRule digital = rule;
  digital.digitalOnly = true;
  return digital;
}

// The rule of the run with analog silence at the level of kSilenceDbTable[index].
SilenceRule AnalogRuleAt(const SilenceRule& rule, int32_t index, const SampleFormat& format) {
  SilenceRule analog = rule;
  analog.digitalOnly = false;
  analog.thresholdEnergy = ThresholdEnergyForIndex(index, format);
  return analog;
}

template <typename Window>
FrameReader ReaderOf(Window& window) {
  return [&window](int32_t index, int32_t count) { return window.FramesFrom(index, count); };
}

// Which side of the window the search comes from.
struct StartSide {
  template <typename Window>
  static SearchedCut Search(Window& window, const SilenceRule& rule) {
    return SearchStartCut(window, rule);
  }
  // Frames the search removes, for a cut as it placed it.
  template <typename Window>
  static int32_t Removed(const Window&, int32_t cut) {
    return cut;
  }
  // The frames between the digital cut and the sound as the loudest level finds it.
  template <typename Window>
  static std::pair<int32_t, int32_t> Silence(const Window&, int32_t digitalCut, int32_t soundCut) {
    return {digitalCut, soundCut};
  }
  // Whether the frames a cut removes are rounded down to an even number.
  static bool Even(const HintRule& hint) { return hint.evenStart; }
};

struct EndSide {
  template <typename Window>
  static SearchedCut Search(Window& window, const SilenceRule& rule) {
    return SearchEndCut(window, rule);
  }
  template <typename Window>
  static int32_t Removed(const Window& window, int32_t keep) {
    return static_cast<int32_t>(window.size()) - keep;
  }
  template <typename Window>
  static std::pair<int32_t, int32_t> Silence(const Window&, int32_t digitalKeep,
                                             int32_t soundKeep) {
    return {soundKeep, digitalKeep};
  }
  static bool Even(const HintRule&) { return false; }
};

int32_t EvenIf(bool even, int32_t frames) {
  return even ? frames & ~1 : frames;
}

template <typename Side, typename Window>
EndHints HintsOf(Window& window, const HintRule& hint, const SearchedCut& searched) {
  const SilenceRule& rule = hint.rule;
  const bool even = Side::Even(hint);
  const SampleFormat format = window.Format();
  // (Where only digital silence is trimmed, the search in force was the digital one.)
  const int32_t digitalCut = rule.digitalOnly
                                 ? searched.beforeMargin
                                 : Side::Search(window, DigitalRule(rule)).beforeMargin;
  const int32_t digital = Side::Removed(window, digitalCut);
  // Digital silence found where only that is trimmed: no hint. Analog silence may have stopped in
  // the noise, short of the sound, however much it found.
  if (rule.digitalOnly && digital >= rule.minZeroRun) return {};
  const int32_t removed = Side::Removed(window, searched.beforeMargin);

  EndHints hints;
  // The floor: the quietest stretch between the digital cut and the sound as the loudest level of
  // the list finds it.
  SilenceRule loudest = AnalogRuleAt(rule, 0, format);
  loudest.marginFrames = 0;
  const auto [first, last] =
      Side::Silence(window, digitalCut, Side::Search(window, loudest).beforeMargin);
  const NoiseFloor floor =
      QuietestStretch(ReaderOf(window), first, last, format,
                      std::max(MillisecondsToFrames(kStretchMs, hint.sampleRate), 1),
                      std::max(MillisecondsToFrames(kStepMs, hint.sampleRate), 1));
  if (floor.found && !floor.silent) {
    const double bound = rule.rmsWindow > 0 ? floor.levelDb + kRmsHeadroomDb
                                            : floor.loudestFrameDb + kFrameHeadroomDb;
    const int32_t level = LowestLevelAtOrAbove(bound);
    // A level that lies above the one in force (a lower index); the one in force trims the end
    // itself, or nothing does.
    if (level >= 0 && level < hint.levelIndex) {
      const SearchedCut cut = Side::Search(window, AnalogRuleAt(rule, level, format));
      if (Side::Removed(window, cut.beforeMargin) - removed >= rule.minZeroRun) {
        hints.floor = {EvenIf(even, Side::Removed(window, cut.cut)), level, floor.rmsDb,
                       floor.peakDb};
        return hints;
      }
    }
  }
  if (rule.digitalOnly) {
    const SearchedCut analog = Side::Search(window, AnalogRuleAt(rule, hint.levelIndex, format));
    if (Side::Removed(window, analog.beforeMargin) - digital >= rule.minZeroRun) {
      hints.ditherFrames = EvenIf(even, Side::Removed(window, analog.cut));
    }
  }
  return hints;
}

}  // namespace

EndHints HintsAtStart(const MemoryWindow& window, const HintRule& rule,
                      const SearchedCut& searched) {
  return HintsOf<StartSide>(window, rule, searched);
}

EndHints HintsAtStart(PagedWindow& window, const HintRule& rule, const SearchedCut& searched) {
  return HintsOf<StartSide>(window, rule, searched);
}

EndHints HintsAtEnd(const MemoryWindow& window, const HintRule& rule, const SearchedCut& searched) {
  return HintsOf<EndSide>(window, rule, searched);
}

EndHints HintsAtEnd(PagedWindow& window, const HintRule& rule, const SearchedCut& searched) {
  return HintsOf<EndSide>(window, rule, searched);
}

}  // namespace quorvel
