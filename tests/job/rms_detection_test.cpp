// SPDX-License-Identifier: MIT
// Where the searches put the cuts with RMS detection and with a margin, on 16-bit stereo windows
// built in memory (and read a piece at a time): the first loud frame of the first window of the
// sound, clicks and bursts no longer than the window passed over, the loud windows at the inner
// edge, and a margin that keeps silence next to the sound but never a remnant of another track.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "job/silence_search.h"
#include "support/frame_pattern.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

constexpr StereoFrame kQuiet{32, 8};  // energy 1 088, below 33 squared
constexpr StereoFrame kLoud{33, 0};   // energy 1 089: loud on its own
constexpr StereoFrame kClick{-32768, -32768};
constexpr int64_t kEnergy = 33 * 33;

struct CutCase {
  std::string name;
  std::vector<StereoFrame> window;
  int32_t minZeroRun = 88;
  bool digitalOnly = false;
  int32_t rmsWindow = 10;
  int32_t margin = 0;
  bool removeRemnants = true;
  int32_t cut = 0;            // the start cut, or the end window's frames kept
  int32_t beforeMargin = -1;  // where it lay before the margin (-1: the same)
  Remnant remnant = {};       // what of the cut is audio of another track
};

void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

SilenceRule RuleOf(const CutCase& c) {
  return {c.minZeroRun, kEnergy, c.digitalOnly, c.rmsWindow, c.margin, c.removeRemnants};
}

PagedWindow PagedOf(const std::vector<StereoFrame>& frames, std::vector<StereoFrame>& buffer) {
  return PagedWindow(buffer, static_cast<int32_t>(frames.size()),
                     [&frames](std::span<StereoFrame> piece, int32_t first) {
                       std::copy_n(frames.begin() + first, piece.size(), piece.begin());
                     });
}

class StartCuts : public testing::TestWithParam<CutCase> {};

TEST_P(StartCuts, Land) {
  const CutCase& c = GetParam();
  const SearchedCut expected{c.cut, c.beforeMargin < 0 ? c.cut : c.beforeMargin, c.remnant};
  EXPECT_EQ(SearchStartCut(MemoryWindow(c.window), RuleOf(c)), expected);
  for (const size_t piece : {1, 7, 100}) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(c.window, buffer);
    EXPECT_EQ(SearchStartCut(window, RuleOf(c)), expected) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, StartCuts,
    testing::Values(
        // The first window that holds the tone (601..610) starts the 20 loud ones: its first loud
        // frame is the tone's first.
        CutCase{.name = "TheSoundsFirstFrame",
                .window = Pattern({{610, kQuiet}, {200, kTone}}),
                .cut = 610},
        // A loud frame of the noise inside that first window comes first.
        CutCase{.name = "ALoudFrameInTheFirstWindow",
                .window = Pattern({{605, kQuiet}, {1, kLoud}, {4, kQuiet}, {200, kTone}}),
                .cut = 605},
        // Clicks of 1 and of 10 frames (the window's length) at full scale: no sound.
        CutCase{.name = "ClicksNoLongerThanTheWindow",
                .window = Pattern({{100, kQuiet},
                                   {1, kClick},
                                   {100, kQuiet},
                                   {10, kClick},
                                   {200, kQuiet},
                                   {200, kTone}}),
                .cut = 411},
        // Eleven frames make 20 loud windows: a sound, at its first frame.
        CutCase{.name = "ABurstLongerThanTheWindow",
                .window = Pattern({{100, kQuiet}, {11, kClick}, {300, kQuiet}, {200, kTone}}),
                .cut = 100},
        // Four loud frames in a row end frame detection's silence, not a window's.
        CutCase{.name = "FourLoudFramesAreNoSound",
                .window = Pattern({{100, kQuiet}, {4, kLoud}, {100, kQuiet}, {100, kTone}}),
                .cut = 204},
        CutCase{.name = "FrameDetectionStopsAtThem",
                .window = Pattern({{100, kQuiet}, {4, kLoud}, {100, kQuiet}, {100, kTone}}),
                .rmsWindow = 0,
                .cut = 100},
        // The search starts at the digital cut.
        CutCase{.name = "AfterTheZeroRun",
                .window = Pattern({{50, kTone}, {100, kZero}, {300, kQuiet}, {100, kTone}}),
                .cut = 450,
                .remnant = {.audioFrames = 50, .audioStart = 0, .gapFrames = 400}},
        CutCase{.name = "QuietUpToTheTop",
                .window = Pattern({{100, kZero}, {300, kQuiet}}),
                .cut = 400},
        // The last 5 frames are loud: 5 loud windows at the top, the sound may go on past it.
        CutCase{.name = "LoudWindowsAtTheTop",
                .window = Pattern({{300, kQuiet}, {5, kTone}}),
                .cut = 300},
        // A loud frame just below those windows is no part of the sound (its own windows are
        // quiet); one inside the first of them is.
        CutCase{.name = "ALoudFrameJustBelowTheLoudWindowsAtTheTop",
                .window = Pattern({{299, kQuiet}, {1, kLoud}, {9, kQuiet}, {5, kTone}}),
                .cut = 309},
        CutCase{.name = "ALoudFrameInTheFirstLoudWindowAtTheTop",
                .window = Pattern({{300, kQuiet}, {1, kLoud}, {8, kQuiet}, {5, kTone}}),
                .cut = 300},
        // Fewer frames after the digital cut than one window: silence.
        CutCase{.name = "LessThanAWindowLeft",
                .window = Pattern({{100, kZero}, {9, kTone}}),
                .cut = 109},
        CutCase{.name = "DigitalOnlyIgnoresTheWindow",
                .window = Pattern({{100, kZero}, {300, kQuiet}}),
                .digitalOnly = true,
                .cut = 100},
        // The margin: back over the analog silence and the zero frames below it.
        CutCase{.name = "MarginInTheNoise",
                .window = Pattern({{100, kZero}, {300, kQuiet}, {100, kTone}}),
                .margin = 50,
                .cut = 350,
                .beforeMargin = 400},
        CutCase{.name = "MarginIntoTheZeros",
                .window = Pattern({{100, kZero}, {300, kQuiet}, {100, kTone}}),
                .margin = 330,
                .cut = 70,
                .beforeMargin = 400},
        CutCase{.name = "MarginLongerThanTheSilence",
                .window = Pattern({{100, kZero}, {300, kQuiet}, {100, kTone}}),
                .margin = 500,
                .cut = 0,
                .beforeMargin = 400},
        // A remnant before the zero run stays out, whatever the margin. The remnant's gap is
        // still the whole gap the search found, up to where it put the cut: the margin keeps
        // some of it or all.
        CutCase{.name = "MarginStopsAtTheRemnant",
                .window = Pattern({{1000, kZero}, {2200, kTone}, {200, kZero}, {500, kTone}}),
                .digitalOnly = true,
                .margin = 300,
                .cut = 3400 - 200,
                .beforeMargin = 3400,
                .remnant = {.audioFrames = 2200, .audioStart = 1000, .gapFrames = 200}},
        CutCase{.name = "MarginStopsAtTheRemnantAfterTheNoise",
                .window = Pattern({{2200, kTone}, {100, kZero}, {50, kQuiet}, {500, kTone}}),
                .margin = 1000,
                .cut = 2200,
                .beforeMargin = 2350,
                .remnant = {.audioFrames = 2200, .audioStart = 0, .gapFrames = 150}},
        CutCase{.name = "MarginWithFrameDetection",
                .window = Pattern({{90, kZero}, {400, kQuiet}, {100, kTone}}),
                .rmsWindow = 0,
                .margin = 100,
                .cut = 390,
                .beforeMargin = 490},
        CutCase{.name = "MarginOfDigitalSilence",
                .window = Pattern({{1000, kZero}, {100, kTone}}),
                .digitalOnly = true,
                .margin = 300,
                .cut = 700,
                .beforeMargin = 1000},
        // Without the remnant rule the cut is the silence at the edge, and the margin keeps some of
        // that silence before the remnant, which stays.
        CutCase{.name = "MarginKeepingTheRemnant",
                .window = Pattern({{1000, kZero}, {2200, kTone}, {200, kZero}, {500, kTone}}),
                .digitalOnly = true,
                .margin = 300,
                .removeRemnants = false,
                .cut = 700,
                .beforeMargin = 1000},
        CutCase{.name = "MarginKeepingTheRemnantAfterTheNoise",
                .window = Pattern(
                    {{100, kZero}, {300, kQuiet}, {2200, kTone}, {100, kZero}, {500, kTone}}),
                .margin = 50,
                .removeRemnants = false,
                .cut = 350,
                .beforeMargin = 400}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

class EndCuts : public testing::TestWithParam<CutCase> {};

TEST_P(EndCuts, Land) {
  const CutCase& c = GetParam();
  const SearchedCut expected{c.cut, c.beforeMargin < 0 ? c.cut : c.beforeMargin, c.remnant};
  EXPECT_EQ(SearchEndCut(MemoryWindow(c.window), RuleOf(c)), expected);
  for (const size_t piece : {1, 7, 100}) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(c.window, buffer);
    EXPECT_EQ(SearchEndCut(window, RuleOf(c)), expected) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, EndCuts,
    testing::Values(
        CutCase{.name = "TheSoundsLastFrame",
                .window = Pattern({{200, kTone}, {610, kQuiet}}),
                .cut = 200},
        CutCase{.name = "ALoudFrameInTheLastWindow",
                .window = Pattern({{200, kTone}, {4, kQuiet}, {1, kLoud}, {605, kQuiet}}),
                .cut = 205},
        CutCase{.name = "ClicksNoLongerThanTheWindow",
                .window = Pattern({{200, kTone},
                                   {200, kQuiet},
                                   {10, kClick},
                                   {100, kQuiet},
                                   {1, kClick},
                                   {100, kQuiet}}),
                .cut = 200},
        CutCase{.name = "ABurstLongerThanTheWindow",
                .window = Pattern({{200, kTone}, {300, kQuiet}, {11, kClick}, {100, kQuiet}}),
                .cut = 511},
        // The windows end before the zero run; what lies after it is gone already.
        CutCase{.name = "BeforeTheZeroRun",
                .window = Pattern({{100, kTone}, {300, kQuiet}, {100, kZero}, {50, kTone}}),
                .cut = 100,
                .remnant = {.audioFrames = 50, .audioStart = 500, .gapFrames = 400}},
        CutCase{.name = "QuietDownToTheBottom",
                .window = Pattern({{300, kQuiet}, {100, kZero}}),
                .cut = 0},
        // The first 5 frames are loud: 5 loud windows at the bottom.
        CutCase{.name = "LoudWindowsAtTheBottom",
                .window = Pattern({{5, kTone}, {300, kQuiet}}),
                .cut = 5},
        CutCase{.name = "ALoudFrameJustPastTheLoudWindowsAtTheBottom",
                .window = Pattern({{5, kTone}, {9, kQuiet}, {1, kLoud}, {299, kQuiet}}),
                .cut = 5},
        CutCase{.name = "ALoudFrameInTheLastLoudWindowAtTheBottom",
                .window = Pattern({{5, kTone}, {8, kQuiet}, {1, kLoud}, {300, kQuiet}}),
                .cut = 14},
        CutCase{
            .name = "LessThanAWindowLeft", .window = Pattern({{9, kTone}, {100, kZero}}), .cut = 0},
        CutCase{.name = "MarginInTheNoise",
                .window = Pattern({{100, kTone}, {300, kQuiet}, {100, kZero}}),
                .margin = 50,
                .cut = 150,
                .beforeMargin = 100},
        CutCase{.name = "MarginIntoTheZeros",
                .window = Pattern({{100, kTone}, {300, kQuiet}, {100, kZero}}),
                .margin = 330,
                .cut = 430,
                .beforeMargin = 100},
        CutCase{.name = "MarginLongerThanTheSilence",
                .window = Pattern({{100, kTone}, {300, kQuiet}, {100, kZero}}),
                .margin = 900,
                .cut = 500,
                .beforeMargin = 100},
        CutCase{.name = "MarginStopsAtTheRemnant",
                .window = Pattern({{500, kTone}, {200, kZero}, {2200, kTone}, {1000, kZero}}),
                .digitalOnly = true,
                .margin = 300,
                .cut = 700,
                .beforeMargin = 500,
                .remnant = {.audioFrames = 2200, .audioStart = 700, .gapFrames = 200}},
        CutCase{.name = "MarginStopsAtTheRemnantAfterTheNoise",
                .window = Pattern({{500, kTone}, {50, kQuiet}, {100, kZero}, {2200, kTone}}),
                .margin = 1000,
                .cut = 650,
                .beforeMargin = 500,
                .remnant = {.audioFrames = 2200, .audioStart = 650, .gapFrames = 150}},
        CutCase{.name = "MarginKeepingTheRemnant",
                .window = Pattern({{500, kTone}, {200, kZero}, {2200, kTone}, {1000, kZero}}),
                .digitalOnly = true,
                .margin = 300,
                .removeRemnants = false,
                .cut = 3200,
                .beforeMargin = 2900}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
