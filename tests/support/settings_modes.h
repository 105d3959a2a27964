// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/trim_settings.h"

namespace quorvel::test {

// The default settings with 2-second scan windows, the shortest, which keep fixtures small.
TrimSettings ShortWindowSettings();

// A loudness normalization of the whole file (no trimming: all of it is measured) to `target`
// LUFS under a true-peak ceiling of `ceilingTenths` tenths of a dBTP.
TrimSettings LoudnessSettings(int32_t target, int32_t ceilingTenths);

// What an edit of a test's case does, on top of ShortWindowSettings(). Normalization is to
// -3 dB, which scales a pattern that peaks near full scale.
struct EditChoices {
  bool compact = false;
  bool truncate = false;
  bool normalize = false;
  int32_t endSilence = 0;  // tenths of a second
  bool track2352 = false;
  bool syncing = false;  // safe against power loss
  bool keepMetadata = false;
  bool keepEnd = false;    // -e: the end is not trimmed
  bool keepStart = false;  // -b: the start is not trimmed
  // Milliseconds of the fades at the cuts; analog silence below -30 dB with them, so that the
  // cuts land on audio that is not zero.
  int32_t fade = 0;
  bool loudness = false;  // the normalization goes by the loudness, to -24 LUFS
};
TrimSettings EditSettings(const EditChoices& choices);

struct SettingsMode {
  std::string name;
  TrimSettings settings;
};

// The modes every kind of file must go through byte-exactly, all with 2-second windows:
// "defaults"; "-C -N" (compact, and normalize to -3 dB, which scales a pattern that peaks near
// full scale); "padding" (whole CD sectors after 0.3 s of end silence).
std::vector<SettingsMode> EveryMode();

}  // namespace quorvel::test
