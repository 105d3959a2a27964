// SPDX-License-Identifier: MIT
#include "support/settings_modes.h"

namespace quorvel::test {

// Builds the settings that tests run jobs with. Most start from ShortWindowSettings and change a
// few fields, but LoudnessSettings starts from a plain TrimSettings and so keeps its scan windows
// and metadata choice.
TrimSettings ShortWindowSettings() {
  TrimSettings s = DefaultSettings();
  s.trimBeginLengthScan = 2;
  s.trimEndLengthScan = 2;
  // The models of these tests lay a file out as an edit without tags and markers does.
  s.keepMetadata = false;
  return s;
}

TrimSettings LoudnessSettings(int32_t target, int32_t ceilingTenths) {
  TrimSettings s;
  s.trimBegin = false;
  s.trimEnd = false;
  s.normalize = true;
  s.normalizeMode = kNormalizeLoudness;
  s.loudnessTarget = target;
  s.truePeakLimit = ceilingTenths;
  return s;
}

TrimSettings EditSettings(const EditChoices& choices) {
  TrimSettings s = ShortWindowSettings();
  s.compactFile = choices.compact;
  s.truncateFile = choices.truncate;
  s.normalize = choices.normalize;
  // An index into NormalizeLevels(), not a level in dB: 6 picks -3 dB.
  s.normalizeLevel = 6;
  // Picks only the mode; whether the edit normalizes at all still depends on choices.normalize.
  if (choices.loudness) {
    s.normalizeMode = kNormalizeLoudness;
    s.loudnessTarget = -24;
  }
  s.endSilenceLength = choices.endSilence;
  s.track2352 = choices.track2352;
  s.safeAgainstPowerLoss = choices.syncing;
  s.keepMetadata = choices.keepMetadata;
  if (choices.keepEnd) s.trimEnd = false;
  if (choices.keepStart) s.trimBegin = false;
  // A fade of 0 leaves the fade length and the kind of silence at their defaults, while 5 sets
  // both a 5 ms fade and analog silence.
  if (choices.fade > 0) {
    s.fadeLength = choices.fade;
    s.silenceIsDigital = false;
    s.silenceLevel = 0;
  }
  return s;
}

std::vector<SettingsMode> EveryMode() {
  TrimSettings compactNormalize = ShortWindowSettings();
  compactNormalize.compactFile = true;
  compactNormalize.normalize = true;
  compactNormalize.normalizeLevel = 6;
  TrimSettings padding = ShortWindowSettings();
  padding.track2352 = true;
  padding.endSilenceLength = 3;
  return {{"defaults", ShortWindowSettings()}, {"-C -N", compactNormalize}, {"padding", padding}};
}

}  // namespace quorvel::test
