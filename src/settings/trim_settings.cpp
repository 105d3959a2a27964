#include "settings/trim_settings.h"

#include <algorithm>
#include <cmath>

#include "platform/number_format.h"

namespace quorvel {

TrimSettings LiveSettings;

namespace {

bool IsScanLength(int32_t seconds) {
  return std::find(kScanLengthsSeconds.begin(), kScanLengthsSeconds.end(), seconds) !=
         kScanLengthsSeconds.end();
}

bool IsIndex(int32_t index, size_t count) {
  return index >= 0 && static_cast<size_t>(index) < count;
}

// 10^(dB / 20) computed in extended precision as e^(ln 10 * dB / 20).
long double DecibelsToAmplitude(long double decibels) {
  return std::exp(std::log(10.0L) * decibels / 20.0L);
}

struct NormalizeTable {
  std::array<double, kNormalizeLevelCount> levels{};
  std::array<std::string, kNormalizeLevelCount> texts;
};

NormalizeTable BuildNormalizeLevels() {
  NormalizeTable table;
  double decibels = 0.0;
  for (int i = 0; i < kNormalizeLevelCount; ++i) {
    table.levels[i] = static_cast<double>(DecibelsToAmplitude(decibels));
    long double percent = static_cast<long double>(table.levels[i]) * 100.45L;
    table.texts[i] = FormatFixed(decibels, 1) + "dB (" + FormatFixed(percent, 0) + "%)";
    if (i <= 11) {
      decibels -= 0.5;
    } else if (i <= 17) {
      decibels -= 1.0;
    } else {
      decibels -= 3.0;
    }
  }
  table.texts[0] = " " + table.texts[0];
  return table;
}

const NormalizeTable& LevelTable() {
  static const NormalizeTable table = BuildNormalizeLevels();
  return table;
}

}  // namespace

int32_t ZeroRunFramesForIndex(int32_t index) {
  if (!IsIndex(index, kZeroRunMsTable.size())) index = DefaultSettings().TrimBeginLengthZSi;
  if (index == 0) return 1;
  return kZeroRunMsTable[index] * 441 / 10;
}

int32_t ZeroRunFrames(const TrimSettings& settings, Side side) {
  return ZeroRunFramesForIndex(side == Side::kStart ? settings.TrimBeginLengthZSi
                                                    : settings.TrimEndLengthZSi);
}

int32_t SilenceThresholdForIndex(int32_t index) {
  if (!IsIndex(index, kSilenceDbTable.size())) index = DefaultSettings().SilenceLevel;
  long double amplitude = DecibelsToAmplitude(kSilenceDbTable[index]) * 32767.0L;
  return static_cast<int32_t>(std::nearbyint(amplitude));  // ties to even (default rounding mode)
}

int32_t SilenceThreshold(const TrimSettings& settings) {
  return SilenceThresholdForIndex(settings.SilenceLevel);
}

const std::array<double, kNormalizeLevelCount>& NormalizeLevels() {
  return LevelTable().levels;
}

const std::array<std::string, kNormalizeLevelCount>& NormalizeLevelTexts() {
  return LevelTable().texts;
}

bool IsInRange(const TrimSettings& s) {
  return IsScanLength(s.TrimBeginLengthScan) && IsScanLength(s.TrimEndLengthScan) &&
         IsIndex(s.TrimBeginLengthZSi, kZeroRunMsTable.size()) &&
         IsIndex(s.TrimEndLengthZSi, kZeroRunMsTable.size()) &&
         IsIndex(s.SilenceLevel, kSilenceDbTable.size()) &&
         IsIndex(s.NormalizeLevel, kNormalizeLevelCount) && s.EndSilenceLength >= 0 &&
         s.EndSilenceLength <= kMaxEndSilenceLength;
}

void ReplaceOutOfRange(TrimSettings& s) {
  const TrimSettings defaults = DefaultSettings();
  if (!IsScanLength(s.TrimBeginLengthScan)) s.TrimBeginLengthScan = defaults.TrimBeginLengthScan;
  if (!IsScanLength(s.TrimEndLengthScan)) s.TrimEndLengthScan = defaults.TrimEndLengthScan;
  if (!IsIndex(s.TrimBeginLengthZSi, kZeroRunMsTable.size())) {
    s.TrimBeginLengthZSi = defaults.TrimBeginLengthZSi;
  }
  if (!IsIndex(s.TrimEndLengthZSi, kZeroRunMsTable.size())) {
    s.TrimEndLengthZSi = defaults.TrimEndLengthZSi;
  }
  if (!IsIndex(s.SilenceLevel, kSilenceDbTable.size())) s.SilenceLevel = defaults.SilenceLevel;
  if (!IsIndex(s.NormalizeLevel, kNormalizeLevelCount)) s.NormalizeLevel = defaults.NormalizeLevel;
  if (s.EndSilenceLength < 0 || s.EndSilenceLength > kMaxEndSilenceLength) {
    s.EndSilenceLength = defaults.EndSilenceLength;
  }
}

}  // namespace quorvel
