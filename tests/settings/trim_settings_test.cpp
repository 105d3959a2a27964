// SPDX-License-Identifier: MIT
#include "settings/trim_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Pins down the settings from their defaults through the lookup tables to the range check. The
// default set carries the rest: later tests start from a plain TrimSettings, change a few fields
// and depend on the others being in range. The table tests turn a list index or a time in
// milliseconds into frames, thresholds or gains and compare them with literal figures, so a
// changed rounding rule shows up. The range tests then pass good and bad values through IsInRange
// and ReplaceOutOfRange, and expect a bad number to fall back to its default while everything else
// stays as set.
TEST(TrimSettingsDefaults, TheDefaultSet) {
  const TrimSettings s = DefaultSettings();
  EXPECT_TRUE(s.trimBegin);
  EXPECT_FALSE(s.compactFile);
  EXPECT_TRUE(s.trimEnd);
  EXPECT_TRUE(s.truncateFile);
  EXPECT_FALSE(s.normalize);
  EXPECT_FALSE(s.track2352);
  EXPECT_EQ(s.endSilenceLength, 0);
  EXPECT_EQ(s.trimBeginLengthScan, 10);
  EXPECT_EQ(s.trimEndLengthScan, 10);
  EXPECT_EQ(s.trimBeginLengthZSi, 2);
  EXPECT_EQ(s.trimEndLengthZSi, 2);
  EXPECT_TRUE(s.silenceIsDigital);
  EXPECT_EQ(s.silenceLevel, 5);
  EXPECT_EQ(s.normalizeLevel, 0);
  EXPECT_FALSE(s.safeAgainstPowerLoss);
  EXPECT_TRUE(s.keepMetadata);
  EXPECT_EQ(s.undoSpace, 2048);
  EXPECT_EQ(s.silenceDetection, 0);  // each frame on its own
  EXPECT_EQ(s.detectionWindow, 20);
  EXPECT_EQ(s.fadeLength, 0);
  EXPECT_EQ(s.keepMargin, 0);
  EXPECT_EQ(s.normalizeMode, 0);  // the peak
  EXPECT_EQ(s.loudnessTarget, -16);
  EXPECT_EQ(s.truePeakLimit, -10);  // -1.0 dBTP
  EXPECT_FALSE(s.albumGain);
  EXPECT_FALSE(s.writeReplayGain);
  // The member initializers and DefaultSettings() must agree, because the tests below use a plain
  // TrimSettings as the default set.
  EXPECT_EQ(TrimSettings{}, s);
  // ReplaceOutOfRange puts defaults in place of bad values, so its result can only pass IsInRange
  // if the defaults pass it themselves.
  EXPECT_TRUE(IsInRange(s));
}

TEST(TrimSettingsTables, ZeroRunFramesPerIndex) {
  // 44.1 frames per millisecond, fraction dropped; index 0 ("0+") is a single frame.
  const int32_t expected[10] = {1, 44, 88, 220, 441, 882, 2205, 4410, 8820, 22050};
  // Index 3 is 5 ms: 5 * 44100 / 1000 = 220.5, which gives 220 frames. Rounding to the nearest
  // frame would fail here.
  for (int32_t index = 0; index < 10; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ZeroRunFramesForIndex(index, 44100), expected[index]);
    TrimSettings s;
    s.trimBeginLengthZSi = index;
    // The end side gets the mirrored index. As 9 is odd, index and 9 - index never meet, so
    // reading the wrong side's field fails at every index.
    s.trimEndLengthZSi = 9 - index;
    EXPECT_EQ(ZeroRunFrames(s, Side::kStart, 44100), expected[index]);
    EXPECT_EQ(ZeroRunFrames(s, Side::kEnd, 44100), expected[9 - index]);
  }
}

// Milliseconds times the file's rate div 1000, computed in 64 bits, and never below one frame.
TEST(TrimSettingsTables, ZeroRunFramesAtOtherRates) {
  struct Case {
    uint32_t rate;
    std::array<int32_t, 10> frames;
  };
  // The 16 Hz row shows the lower bound: 50 ms is 0.8 frames and is raised to 1, 100 ms is 1.6 and
  // drops to 1, 200 ms is 3.2 and drops to 3. The last row takes the largest 32-bit rate: times
  // 500 ms the product is far beyond 32 bits, yet after the division the result, 2147483647, is
  // just the largest int32_t.
  const Case cases[] = {
      {48000, {1, 48, 96, 240, 480, 960, 2400, 4800, 9600, 24000}},
      {96000, {1, 96, 192, 480, 960, 1920, 4800, 9600, 19200, 48000}},
      {22050, {1, 22, 44, 110, 220, 441, 1102, 2205, 4410, 11025}},
      {16, {1, 1, 1, 1, 1, 1, 1, 1, 3, 8}},
      {0xFFFFFFFFu,
       {1, 4294967, 8589934, 21474836, 42949672, 85899345, 214748364, 429496729, 858993459,
        2147483647}},
  };
  for (const Case& c : cases) {
    for (int32_t index = 0; index < 10; ++index) {
      SCOPED_TRACE(std::to_string(c.rate) + " Hz, index " + std::to_string(index));
      EXPECT_EQ(ZeroRunFramesForIndex(index, c.rate), c.frames[index]);
    }
  }
}

// The RMS window: milliseconds times the rate div 1000, at least one frame; none (0) with frame
// detection, whatever the window says.
TEST(TrimSettingsTables, DetectionWindowFrames) {
  struct Case {
    int32_t detection;
    int32_t windowMs;
    uint32_t rate;
    int32_t frames;
  };
  // With detection 1, 5 ms at 16 Hz is 0.08 frames and is raised to 1, so an RMS window is never
  // empty. With detection 0 the result stays 0, and the minimum of one frame must not apply to it.
  const Case cases[] = {
      {1, 20, 44100, 882},   {1, 5, 44100, 220},
      {1, 100, 44100, 4410}, {1, 20, 48000, 960},
      {1, 10, 22050, 220},   {1, 5, 16, 1},
      {1, 100, 16, 1},       {0, 20, 44100, 0},
      {0, 100, 96000, 0},    {1, 100, 0xFFFFFFFFu, 429496729},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.detection) + ", " + std::to_string(c.windowMs) + " ms at " +
                 std::to_string(c.rate));
    TrimSettings s;
    s.silenceDetection = c.detection;
    s.detectionWindow = c.windowMs;
    EXPECT_EQ(DetectionWindowFrames(s, c.rate), c.frames);
  }
  // Plain milliseconds may give 0 frames (no margin, no fade at a low rate).
  EXPECT_EQ(MillisecondsToFrames(2, 44100), 88);
  EXPECT_EQ(MillisecondsToFrames(50, 44100), 2205);
  EXPECT_EQ(MillisecondsToFrames(500, 96000), 48000);
  // 2 ms at 16 Hz is 0.032 frames and stays 0. The minimum of one frame belongs to the window and
  // the zero run, not to this shared conversion.
  EXPECT_EQ(MillisecondsToFrames(2, 16), 0);
  EXPECT_EQ(MillisecondsToFrames(0, 44100), 0);
  // 500 ms at the largest rate still fits an int32_t, with nothing to spare: a longer time at this
  // rate would not.
  EXPECT_EQ(MillisecondsToFrames(500, 0xFFFFFFFFu), 2147483647);
}

TEST(TrimSettingsTables, SilenceThresholdPerLevel) {
  // A higher level means a lower threshold, about half of the one before it, so level 10 is the
  // strictest at 1 and level 0 the most tolerant at 1036.
  const int32_t expected[11] = {1036, 519, 260, 130, 65, 33, 16, 8, 4, 2, 1};
  for (int32_t level = 0; level < 11; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(SilenceThresholdForIndex(level), expected[level]);
    TrimSettings s;
    s.silenceLevel = level;
    EXPECT_EQ(SilenceThreshold(s), expected[level]);
  }
  EXPECT_EQ(SilenceThreshold(DefaultSettings()), 33);
}

// The decibels of a normalize level, worked out apart from the table under test. The steps widen
// as the level falls: 0.5 dB down to -6 at index 12, 1 dB down to -12 at index 18, then 3 dB down
// to -30 at index 24. Each branch continues from the last value of the one before, so index 13
// gives -7 and index 19 gives -15.
double LevelDb(int index) {
  if (index <= 12) return -0.5 * index;
  if (index <= 18) return -6.0 - (index - 12);
  return -12.0 - 3.0 * (index - 18);
}

TEST(TrimSettingsTables, NormalizeLevels) {
  const auto& levels = NormalizeLevels();
  // Compared exactly, without the tolerance used below: 0 dB has to be a gain of precisely 1.
  EXPECT_EQ(levels[0], 1.0);
  for (int i = 0; i < kNormalizeLevelCount; ++i) {
    SCOPED_TRACE(i);
    // Decibels of amplitude, so 20 dB is a factor of ten. The power is taken in long double and
    // rounded to double once at the end, which keeps the expected value at least as exact as the
    // table's. EXPECT_DOUBLE_EQ still allows 4 units in the last place.
    const double expected = static_cast<double>(std::pow(10.0L, LevelDb(i) / 20.0L));
    EXPECT_DOUBLE_EQ(levels[i], expected);
  }
  // Literal gains for -30 dB and -6 dB, which do not go through LevelDb and so would expose a
  // mistake in its steps.
  EXPECT_NEAR(levels[24], 0.031623, 1e-6);
  EXPECT_NEAR(levels[12], 0.501187, 1e-6);
}

TEST(TrimSettingsTables, NormalizeLevelTexts) {
  // The texts are compared character by character, including the leading space that stands where
  // the others have their minus sign.
  const std::vector<std::string> expected = {
      " 0.0dB (100%)", "-0.5dB (95%)",  "-1.0dB (90%)",  "-1.5dB (85%)",  "-2.0dB (80%)",
      "-2.5dB (75%)",  "-3.0dB (71%)",  "-3.5dB (67%)",  "-4.0dB (63%)",  "-4.5dB (60%)",
      "-5.0dB (56%)",  "-5.5dB (53%)",  "-6.0dB (50%)",  "-7.0dB (45%)",  "-8.0dB (40%)",
      "-9.0dB (36%)",  "-10.0dB (32%)", "-11.0dB (28%)", "-12.0dB (25%)", "-15.0dB (18%)",
      "-18.0dB (13%)", "-21.0dB (9%)",  "-24.0dB (6%)",  "-27.0dB (4%)",  "-30.0dB (3%)"};
  const auto& texts = NormalizeLevelTexts();
  // ASSERT rather than EXPECT: with a shorter list the loop below would read past its end.
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << "item " << i;
}

// One numeric field set to a value, and whether that value lies in its list or range.
struct FieldValue {
  // Used only in the trace message that names the failing row.
  const char* field;
  // Returns a reference, so one accessor can both write the value under test and read the field's
  // default from another set.
  std::function<int32_t&(TrimSettings&)> get;
  int32_t value;
  // Also the verdict expected for the whole set, since the row's field is the only number changed
  // from its default.
  bool inRange;
};

std::vector<FieldValue> FieldValues() {
  // The explicit return type matters in each of these lambdas: without it they would return a copy
  // and a write would not reach the field.
  auto endSilence = [](TrimSettings& s) -> int32_t& { return s.endSilenceLength; };
  auto beginScan = [](TrimSettings& s) -> int32_t& { return s.trimBeginLengthScan; };
  auto endScan = [](TrimSettings& s) -> int32_t& { return s.trimEndLengthScan; };
  auto beginZsi = [](TrimSettings& s) -> int32_t& { return s.trimBeginLengthZSi; };
  auto endZsi = [](TrimSettings& s) -> int32_t& { return s.trimEndLengthZSi; };
  auto silence = [](TrimSettings& s) -> int32_t& { return s.silenceLevel; };
  auto level = [](TrimSettings& s) -> int32_t& { return s.normalizeLevel; };
  auto undo = [](TrimSettings& s) -> int32_t& { return s.undoSpace; };
  auto detection = [](TrimSettings& s) -> int32_t& { return s.silenceDetection; };
  auto window = [](TrimSettings& s) -> int32_t& { return s.detectionWindow; };
  auto fade = [](TrimSettings& s) -> int32_t& { return s.fadeLength; };
  auto margin = [](TrimSettings& s) -> int32_t& { return s.keepMargin; };
  auto mode = [](TrimSettings& s) -> int32_t& { return s.normalizeMode; };
  auto target = [](TrimSettings& s) -> int32_t& { return s.loudnessTarget; };
  auto ceiling = [](TrimSettings& s) -> int32_t& { return s.truePeakLimit; };
  // For list fields the bad values include gaps as well as the outside: a scan length of 3 lies
  // between the entries 2 and 4, a window of 15 between 10 and 20. A check of minimum and maximum
  // alone would let them through.
  return {
      {"EndSilenceLength", endSilence, 0, true},
      {"EndSilenceLength", endSilence, 20, true},
      {"EndSilenceLength", endSilence, 7, true},
      {"EndSilenceLength", endSilence, -1, false},
      {"EndSilenceLength", endSilence, 21, false},
      {"TrimBeginLengthScan", beginScan, 2, true},
      {"TrimBeginLengthScan", beginScan, 4, true},
      {"TrimBeginLengthScan", beginScan, 6, true},
      {"TrimBeginLengthScan", beginScan, 8, true},
      {"TrimBeginLengthScan", beginScan, 0, false},
      {"TrimBeginLengthScan", beginScan, 3, false},
      {"TrimBeginLengthScan", beginScan, 12, false},
      {"TrimBeginLengthScan", beginScan, -2, false},
      {"TrimEndLengthScan", endScan, 2, true},
      {"TrimEndLengthScan", endScan, 9, false},
      {"TrimEndLengthScan", endScan, 1, false},
      {"TrimBeginLengthZSi", beginZsi, 0, true},
      {"TrimBeginLengthZSi", beginZsi, 9, true},
      {"TrimBeginLengthZSi", beginZsi, -1, false},
      {"TrimBeginLengthZSi", beginZsi, 10, false},
      {"TrimEndLengthZSi", endZsi, 9, true},
      {"TrimEndLengthZSi", endZsi, 10, false},
      {"TrimEndLengthZSi", endZsi, -1, false},
      {"SilenceLevel", silence, 0, true},
      {"SilenceLevel", silence, 10, true},
      {"SilenceLevel", silence, 11, false},
      {"SilenceLevel", silence, -1, false},
      {"NormalizeLevel", level, 24, true},
      {"NormalizeLevel", level, 25, false},
      {"NormalizeLevel", level, -1, false},
      {"NormalizeLevel", level, 1000000, false},
      // Megabytes, 0 (undo off) to 1 TiB.
      {"UndoSpace", undo, 0, true},
      {"UndoSpace", undo, 1048576, true},
      {"UndoSpace", undo, -1, false},
      {"UndoSpace", undo, 1048577, false},
      // 0 each frame on its own, 1 the RMS over a window.
      {"Detection", detection, 1, true},
      {"Detection", detection, 2, false},
      {"Detection", detection, -1, false},
      // Milliseconds of the lists: 5, 10, 20, 50, 100; 0, 2, 5, 10, 20; 0 to 500.
      {"DetectionWindow", window, 5, true},
      {"DetectionWindow", window, 50, true},
      {"DetectionWindow", window, 100, true},
      {"DetectionWindow", window, 4, false},
      {"DetectionWindow", window, 0, false},
      {"DetectionWindow", window, 15, false},
      {"DetectionWindow", window, 101, false},
      {"FadeLength", fade, 2, true},
      {"FadeLength", fade, 20, true},
      {"FadeLength", fade, 1, false},
      {"FadeLength", fade, 3, false},
      {"FadeLength", fade, 21, false},
      {"FadeLength", fade, -2, false},
      {"KeepMargin", margin, 10, true},
      {"KeepMargin", margin, 200, true},
      {"KeepMargin", margin, 500, true},
      {"KeepMargin", margin, 5, false},
      {"KeepMargin", margin, 501, false},
      {"KeepMargin", margin, -10, false},
      // 0 peak, 1 loudness.
      {"NormalizeMode", mode, 1, true},
      {"NormalizeMode", mode, 2, false},
      {"NormalizeMode", mode, -1, false},
      // LUFS of the list: -24, -23, -19, -18, -16, -14.
      {"LoudnessTarget", target, -24, true},
      {"LoudnessTarget", target, -23, true},
      {"LoudnessTarget", target, -19, true},
      {"LoudnessTarget", target, -18, true},
      {"LoudnessTarget", target, -14, true},
      {"LoudnessTarget", target, -15, false},
      {"LoudnessTarget", target, -25, false},
      {"LoudnessTarget", target, -13, false},
      {"LoudnessTarget", target, 16, false},
      // Tenths of a dBTP, -3.0 to -0.1.
      {"TruePeakLimit", ceiling, -30, true},
      {"TruePeakLimit", ceiling, -1, true},
      {"TruePeakLimit", ceiling, -31, false},
      {"TruePeakLimit", ceiling, 0, false},
      {"TruePeakLimit", ceiling, 10, false},
  };
}

TEST(TrimSettingsRange, EachFieldAgainstItsListOrRange) {
  for (const FieldValue& c : FieldValues()) {
    SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
    // Start from a non-default set so that a replacement by the default is visible.
    TrimSettings s;
    s.trimBegin = false;
    s.compactFile = true;
    s.normalize = true;
    s.silenceIsDigital = false;
    c.get(s) = c.value;
    EXPECT_EQ(IsInRange(s), c.inRange);

    // Works on a copy, because s is still needed as the base of the expected set.
    TrimSettings replaced = s;
    ReplaceOutOfRange(replaced);
    TrimSettings expected = s;
    TrimSettings defaults;
    // A fade of 3 has to become the default 0, while a margin of 10 has to stay 10 although its
    // default is 0. Comparing the whole set also catches a replacement that touches a neighboring
    // field.
    if (!c.inRange) c.get(expected) = c.get(defaults);
    EXPECT_EQ(replaced, expected);
    EXPECT_TRUE(IsInRange(replaced));
  }
}

TEST(TrimSettingsRange, ReplacesEveryBadFieldAndKeepsTheBooleans) {
  TrimSettings s;
  // Each of these three is the opposite of its default, so resetting the whole set instead of the
  // bad fields would be noticed.
  s.trimBegin = false;
  s.truncateFile = false;
  s.track2352 = true;
  // From here on every numeric field gets a bad value at once, to show that the replacement does
  // not stop at the first one. Some lie within the outer limits but not in the list, such as a
  // scan length of 5, a fade of 7 and a margin of 30.
  s.endSilenceLength = 99;
  s.trimBeginLengthScan = 5;
  s.trimEndLengthScan = 0;
  s.trimBeginLengthZSi = 42;
  s.trimEndLengthZSi = -3;
  s.silenceLevel = 12;
  s.normalizeLevel = -7;
  s.undoSpace = -2048;
  s.silenceDetection = 7;
  s.detectionWindow = 1000;
  s.fadeLength = 7;
  s.keepMargin = 30;
  s.normalizeMode = 7;
  s.loudnessTarget = 0;
  s.truePeakLimit = -100;
  ReplaceOutOfRange(s);
  // Starts from the defaults, so only the three booleans need to be carried over.
  TrimSettings expected;
  expected.trimBegin = false;
  expected.truncateFile = false;
  expected.track2352 = true;
  EXPECT_EQ(s, expected);
}

}  // namespace
}  // namespace quorvel
