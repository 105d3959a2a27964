// SPDX-License-Identifier: MIT
#include "settings/trim_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/number_format.h"

namespace quorvel {

namespace {

// Turns the choices kept in TrimSettings, several of them indexes into tables, into the frame
// counts, sample thresholds, amplitudes and display texts that they stand for, and checks or
// repairs those choices. The lookups for zero runs and silence levels use the default's index when
// theirs lies outside the table, so they also work on settings that were never checked. The
// normalize tables are built on first use and shared from then on. IsInRange and ReplaceOutOfRange
// apply the same tests to the same fields, so a new numeric setting has to be added to both.
template <size_t kCount>
bool IsListed(const std::array<int32_t, kCount>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool IsScanLength(int32_t seconds) {
  return IsListed(kScanLengthsSeconds, seconds);
}

// Matches the stored loudness value itself, not its place in the list.
bool IsLoudnessTarget(int32_t lufs) {
  return std::any_of(kLoudnessTargets.begin(), kLoudnessTargets.end(),
                     [lufs](const LoudnessTargetChoice& target) { return target.lufs == lufs; });
}

bool IsTruePeakLimit(int32_t tenths) {
  return tenths >= kMinTruePeakLimit && tenths <= kMaxTruePeakLimit;
}

bool IsNormalizeMode(int32_t mode) {
  return mode == kNormalizePeak || mode == kNormalizeLoudness;
}

bool IsSilenceDetection(int32_t detection) {
  return detection == kDetectionFrames || detection == kDetectionRms;
}

// The negative case is settled before the cast, which would turn -1 into a huge unsigned number.
bool IsIndex(int32_t index, size_t count) {
  return index >= 0 && static_cast<size_t>(index) < count;
}

// 10^(dB / 20) computed in extended precision as e^(ln 10 * dB / 20).
long double DecibelsToAmplitude(long double decibels) {
  // 0 dB gives 1, -20 dB gives 0.1 and -6 dB about 0.501.
  return std::exp(std::log(10.0L) * decibels / 20.0L);
}

// 0 dB down by 0.5 dB while i <= 11, by 1 dB up to i = 17 and by 3 dB after that.
std::array<double, kNormalizeLevelCount> BuildNormalizeDecibels() {
  std::array<double, kNormalizeLevelCount> table{};
  double decibels = 0.0;
  for (int i = 0; i < kNormalizeLevelCount; ++i) {
    // Stored before the step down, so entry 0 is 0.0, entry 12 is -6.0 (twelve steps of 0.5) and
    // entry 18 is -12.0 (six more of 1.0). These steps are exact in binary, so no error builds up.
    table[i] = decibels;
    if (i <= 11) {
      decibels -= 0.5;
    } else if (i <= 17) {
      decibels -= 1.0;
    } else {
      decibels -= 3.0;
    }
  }
  return table;
}

struct NormalizeTable {
  std::array<double, kNormalizeLevelCount> levels{};
  std::array<std::string, kNormalizeLevelCount> texts;
};

// Levels and texts share one index, that of NormalizeLevelDecibels. The texts take the decimal
// point of the locale in force when the table is built, and a later change of locale doesn't alter
// them.
NormalizeTable BuildNormalizeLevels() {
  NormalizeTable table;
  for (int i = 0; i < kNormalizeLevelCount; ++i) {
    const double decibels = NormalizeLevelDecibels()[i];
    table.levels[i] = static_cast<double>(DecibelsToAmplitude(decibels));
    // The factor is slightly above 100, which can lift a rounded percentage: -0.5 dB is 0.94406,
    // times 100.45 is 94.83, shown as 95%, where a plain 100 would show 94%.
    long double percent = static_cast<long double>(table.levels[i]) * 100.45L;
    table.texts[i] = FormatFixed(decibels, 1) + "dB (" + FormatFixed(percent, 0) + "%)";
  }
  // The 0 dB text has no minus sign; the blank fills that place.
  table.texts[0] = " " + table.texts[0];
  return table;
}

// A local static is built once, even when several threads ask first at the same time. The build
// calls NormalizeLevelDecibels, which therefore must not come back here.
const NormalizeTable& LevelTable() {
  static const NormalizeTable table = BuildNormalizeLevels();
  return table;
}

}  // namespace

// The division drops fractions, and the result is at least 1: a run of 1 ms at 800 Hz would come
// to 0.8, thus 0, and is raised to 1 frame.
int32_t ZeroRunFramesForIndex(int32_t index, uint32_t sampleRate) {
  if (!IsIndex(index, kZeroRunMsTable.size())) index = DefaultSettings().trimBeginLengthZSi;
  // At most 500 ms of the highest 32-bit rate: 2^31 - 1 frames.
  const int64_t frames = int64_t{kZeroRunMsTable[index]} * sampleRate / 1000;
  return static_cast<int32_t>(std::max<int64_t>(frames, 1));
}

int32_t MillisecondsToFrames(int32_t milliseconds, uint32_t sampleRate) {
  // Even the largest 32-bit inputs multiply to less than 2^63, so only the result needs a cap. A
  // negative time counts as 0; 25 ms at 44100 Hz is 1102.5, cut to 1102.
  const int64_t frames = int64_t{std::max(milliseconds, 0)} * sampleRate / 1000;
  return static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
}

// 0 means that no RMS window is in use. With RMS detection the result is at least 1, so a tiny
// window can't be mistaken for that.
int32_t DetectionWindowFrames(const TrimSettings& settings, uint32_t sampleRate) {
  if (settings.silenceDetection != kDetectionRms) return 0;
  return std::max(MillisecondsToFrames(settings.detectionWindow, sampleRate), 1);
}

int32_t ZeroRunFrames(const TrimSettings& settings, Side side, uint32_t sampleRate) {
  return ZeroRunFramesForIndex(
      side == Side::kStart ? settings.trimBeginLengthZSi : settings.trimEndLengthZSi, sampleRate);
}

namespace {

// The level as a fraction of full scale, from which both the integer thresholds and the plain
// amplitudes are derived.
long double SilenceLevelOfIndex(int32_t index) {
  if (!IsIndex(index, kSilenceDbTable.size())) index = DefaultSettings().silenceLevel;
  return DecibelsToAmplitude(kSilenceDbTable[index]);
}

}  // namespace

// fullScale is the sample value that 0 dB stands for. A level of -40 dB on a scale of 32767 would
// be 327.67, thus 328.
int64_t SilenceThresholdForIndexOnScale(int32_t index, int64_t fullScale) {
  const long double amplitude = SilenceLevelOfIndex(index) * static_cast<long double>(fullScale);
  return static_cast<int64_t>(std::nearbyint(amplitude));  // ties to even (default rounding mode)
}

// The narrowing holds as long as the table has no level above 0 dB, since the result then can't
// exceed 32767.
int32_t SilenceThresholdForIndex(int32_t index) {
  return static_cast<int32_t>(SilenceThresholdForIndexOnScale(index, 32767));
}

int32_t SilenceThreshold(const TrimSettings& settings) {
  return SilenceThresholdForIndex(settings.silenceLevel);
}

int64_t SilenceThresholdOnScale(const TrimSettings& settings, int64_t fullScale) {
  return SilenceThresholdForIndexOnScale(settings.silenceLevel, fullScale);
}

double SilenceAmplitude(const TrimSettings& settings) {
  return SilenceAmplitudeForIndex(settings.silenceLevel);
}

// Not rounded to a whole sample step, unlike the thresholds.
double SilenceAmplitudeForIndex(int32_t index) {
  return static_cast<double>(SilenceLevelOfIndex(index));
}

const std::array<double, kNormalizeLevelCount>& NormalizeLevels() {
  return LevelTable().levels;
}

const std::array<std::string, kNormalizeLevelCount>& NormalizeLevelTexts() {
  return LevelTable().texts;
}

const std::array<double, kNormalizeLevelCount>& NormalizeLevelDecibels() {
  static const std::array<double, kNormalizeLevelCount> table = BuildNormalizeDecibels();
  return table;
}

// The Boolean settings aren't tested, as either value is valid.
bool IsInRange(const TrimSettings& s) {
  return IsScanLength(s.trimBeginLengthScan) && IsScanLength(s.trimEndLengthScan) &&
         IsIndex(s.trimBeginLengthZSi, kZeroRunMsTable.size()) &&
         IsIndex(s.trimEndLengthZSi, kZeroRunMsTable.size()) &&
         IsIndex(s.silenceLevel, kSilenceDbTable.size()) &&
         IsIndex(s.normalizeLevel, kNormalizeLevelCount) && s.endSilenceLength >= 0 &&
         s.endSilenceLength <= kMaxEndSilenceLength && s.undoSpace >= 0 &&
         s.undoSpace <= kMaxUndoSpace && IsSilenceDetection(s.silenceDetection) &&
         IsListed(kDetectionWindowsMs, s.detectionWindow) &&
         IsListed(kFadeLengthsMs, s.fadeLength) && IsListed(kKeepMarginsMs, s.keepMargin) &&
         IsNormalizeMode(s.normalizeMode) && IsLoudnessTarget(s.loudnessTarget) &&
         IsTruePeakLimit(s.truePeakLimit);
}

// Each bad field is replaced on its own and the good ones stay. The default is taken, not the
// nearest limit: an endSilenceLength of -1 becomes the default length, not 0. Loading calls this
// after the keys have been read, so a number that parses but isn't on offer ends up like a missing
// key.
void ReplaceOutOfRange(TrimSettings& s) {
  const TrimSettings defaults = DefaultSettings();
  if (!IsScanLength(s.trimBeginLengthScan)) s.trimBeginLengthScan = defaults.trimBeginLengthScan;
  if (!IsScanLength(s.trimEndLengthScan)) s.trimEndLengthScan = defaults.trimEndLengthScan;
  if (!IsIndex(s.trimBeginLengthZSi, kZeroRunMsTable.size())) {
    s.trimBeginLengthZSi = defaults.trimBeginLengthZSi;
  }
  if (!IsIndex(s.trimEndLengthZSi, kZeroRunMsTable.size())) {
    s.trimEndLengthZSi = defaults.trimEndLengthZSi;
  }
  if (!IsIndex(s.silenceLevel, kSilenceDbTable.size())) s.silenceLevel = defaults.silenceLevel;
  if (!IsIndex(s.normalizeLevel, kNormalizeLevelCount)) s.normalizeLevel = defaults.normalizeLevel;
  if (s.endSilenceLength < 0 || s.endSilenceLength > kMaxEndSilenceLength) {
    s.endSilenceLength = defaults.endSilenceLength;
  }
  if (s.undoSpace < 0 || s.undoSpace > kMaxUndoSpace) s.undoSpace = defaults.undoSpace;
  if (!IsSilenceDetection(s.silenceDetection)) s.silenceDetection = defaults.silenceDetection;
  if (!IsListed(kDetectionWindowsMs, s.detectionWindow))
    s.detectionWindow = defaults.detectionWindow;
  if (!IsListed(kFadeLengthsMs, s.fadeLength)) s.fadeLength = defaults.fadeLength;
  if (!IsListed(kKeepMarginsMs, s.keepMargin)) s.keepMargin = defaults.keepMargin;
  if (!IsNormalizeMode(s.normalizeMode)) s.normalizeMode = defaults.normalizeMode;
  if (!IsLoudnessTarget(s.loudnessTarget)) s.loudnessTarget = defaults.loudnessTarget;
  if (!IsTruePeakLimit(s.truePeakLimit)) s.truePeakLimit = defaults.truePeakLimit;
}

}  // namespace quorvel
