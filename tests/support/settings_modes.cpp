// SPDX-License-Identifier: MIT
#include "support/settings_modes.h"

namespace quorvel::test {

TrimSettings ShortWindowSettings() {
  TrimSettings s = DefaultSettings();
  s.trimBeginLengthScan = 2;
  s.trimEndLengthScan = 2;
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
