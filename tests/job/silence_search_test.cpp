// SPDX-License-Identifier: MIT
// The two searches on windows built in memory: where the start window's cut and the end window's
// kept length land for digital and analog silence, including the window edges.

#include "job/silence_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "support/frame_pattern.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

constexpr StereoFrame kQuiet{32, 8};  // energy 1 088, below 33 squared
constexpr StereoFrame kLoud{33, 0};   // energy 1 089
// A frame is loud from this energy upwards: kLoud meets it exactly and kQuiet misses it by one, so
// the pair pins down the comparison.
constexpr int64_t kEnergy = 33 * 33;

// The energy is filled in although a digital search ends at the zero run and has no use for
// loudness.
SilenceRule Digital(int32_t run) {
  return {run, kEnergy, true};
}
SilenceRule Analog(int32_t run) {
  return {run, kEnergy, false};
}

// One window with its rule and result. For the start search expected is the first frame kept, for
// the end search the number of frames kept; both are counted from the bottom of the window.
struct SearchCase {
  std::string name;
  std::vector<StereoFrame> window;
  SilenceRule rule;
  int32_t expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of its
// raw contents.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

// A window read a piece of `piece` frames at a time from frames, as a file of a very high sample
// rate is searched.
PagedWindow PagedOf(const std::vector<StereoFrame>& frames, std::vector<StereoFrame>& buffer) {
  return PagedWindow(buffer, static_cast<int32_t>(frames.size()),
                     [&frames](std::span<StereoFrame> piece, int32_t first) {
                       // Guards the copy below against a read past the window's end. A fatal
                       // assertion needs a function returning void and leaves only this reader, so
                       // the search itself still runs on after a failure.
                       ASSERT_LE(first + piece.size(), frames.size());
                       std::copy_n(frames.begin() + first, piece.size(), piece.begin());
                     });
}

// Pieces of 1 and 3 frames are shorter than the four loud frames of an analog search, and those of
// 64 are shorter than a run of 88, so counts have to carry over from piece to piece. A piece of
// 1000 holds the small windows whole.
constexpr size_t kPieceLengths[] = {1, 3, 64, 1000};

class StartCut : public testing::TestWithParam<SearchCase> {};

// Each case is searched in memory first, then once for every piece length with a fresh buffer and
// window, and all must give the same cut.
TEST_P(StartCut, Lands) {
  EXPECT_EQ(FindStartCut(GetParam().window, GetParam().rule), GetParam().expected);
  for (const size_t piece : kPieceLengths) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(GetParam().window, buffer);
    EXPECT_EQ(FindStartCut(window, GetParam().rule), GetParam().expected) << "pieces of " << piece;
  }
}

// The worked example's start window: leading silence, remnant, gap, track with an isolated zero.
std::vector<StereoFrame> RemnantWindow(size_t gap) {
  // The tone before the gap shrinks as the gap grows, so the gap always ends at frame 3200 and the
  // window always has 88 192 frames. A gap of 200 reaches the run of 88 and cuts at 3200; a gap of
  // 50 does not, so the search goes on down to the leading silence and cuts at 1000.
  return Pattern({{1000, kZero},
                  {2200 - gap, kTone},
                  {gap, kZero},
                  {46800, kTone},
                  {1, kZero},
                  {38191, kTone}});
}

// In HighestRunWins the search from the top passes the 87 zeros, stops in the 88 below them and
// cuts at 10 + 5 + 90 + 5 + 88 = 198; the run of 90 is not reached. AnalogNeverMovesTheCutDown
// puts four loud frames below the run: the search climbs from 190, meets only two loud frames and
// ends at the top, 224. The leading zero frames go even when they are fewer than the run, as in
// the cases that give 40.
INSTANTIATE_TEST_SUITE_P(
    Windows, StartCut,
    testing::Values(
        SearchCase{"AllLoud", Pattern({{64, kTone}}), Digital(88), 0},
        SearchCase{"AllZeroShorterThanTheRun", Pattern({{64, kZero}}), Digital(88), 64},
        SearchCase{"LeadingZerosShorterThanTheRun", Pattern({{40, kZero}, {200, kTone}}),
                   Digital(88), 40},
        SearchCase{"RunEndingAtTheTop", Pattern({{100, kTone}, {88, kZero}}), Digital(88), 188},
        SearchCase{"RunOneShortAtTheTop", Pattern({{100, kTone}, {87, kZero}}), Digital(88), 0},
        SearchCase{"HighestRunWins",
                   Pattern({{10, kZero},
                            {5, kTone},
                            {90, kZero},
                            {5, kTone},
                            {88, kZero},
                            {5, kTone},
                            {87, kZero},
                            {30, kTone}}),
                   Digital(88), 198},
        SearchCase{"RemnantBeforeGapOf200", RemnantWindow(200), Digital(88), 3200},
        SearchCase{"RemnantBeforeGapOf50", RemnantWindow(50), Digital(88), 1000},
        SearchCase{"SingleFrameRunAt70000", Pattern({{70000, kTone}, {1, kZero}, {18191, kTone}}),
                   Digital(1), 70001},
        SearchCase{"SingleFrameRunAtFrame0", Pattern({{1, kZero}, {63, kTone}}), Digital(1), 1},
        SearchCase{"SingleFrameRunAtTheTop", Pattern({{63, kTone}, {1, kZero}}), Digital(1), 64},
        SearchCase{"LeftSampleZeroOnly", Pattern({{40, kZero}, {100, {0, 7}}, {100, kTone}}),
                   Digital(88), 40},
        SearchCase{"RightSampleZeroOnly", Pattern({{40, kZero}, {100, {7, 0}}, {100, kTone}}),
                   Digital(88), 40},
        SearchCase{"AnalogWorkedExample",
                   Pattern({{1000, kZero},
                            {2000, kTone},
                            {200, kZero},
                            {300, kQuiet},
                            {3, kLoud},
                            {1, kQuiet},
                            {84688, kTone}}),
                   Analog(88), 3504},
        SearchCase{"AnalogThreeLoudFramesArePassedOver",
                   Pattern({{10, kQuiet},
                            {3, kLoud},
                            {10, kQuiet},
                            {1, kLoud},
                            {1, kQuiet},
                            {4, kLoud},
                            {35, kTone}}),
                   Analog(88), 25},
        SearchCase{"AnalogQuietUpToTheTop", Pattern({{5, kZero}, {59, kQuiet}}), Analog(88), 64},
        SearchCase{"AnalogTwoLoudFramesAtTheTop", Pattern({{62, kQuiet}, {2, kLoud}}), Analog(88),
                   62},
        SearchCase{"AnalogNeverMovesTheCutDown",
                   Pattern({{4, kLoud}, {96, kQuiet}, {90, kZero}, {2, kLoud}, {32, kQuiet}}),
                   Analog(88), 224},
        SearchCase{"AnalogStartsAfterTheZeroRun",
                   Pattern({{90, kZero}, {4, kQuiet}, {4, kLoud}, {30, kQuiet}}), Analog(88), 94},
        SearchCase{"AnalogMinimumSamplesAreLoud",
                   Pattern({{10, {1, 1}}, {4, {-32768, -32768}}, {50, kTone}}),
                   SilenceRule{88, 1036 * 1036, false}, 10}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// FindEndCut gives the number of frames of the window to keep.
class EndCut : public testing::TestWithParam<SearchCase> {};

// The mirror of StartCut, searched from the bottom. In LowestRunWins the 87 zeros are one short,
// so the run of 88 that begins at 30 + 87 + 5 = 122 decides and 122 frames are kept. In
// AnalogWorkedExample the single loud frame at 73 191 is passed over, and the four that end at 73
// 189 give 73 190.
TEST_P(EndCut, Lands) {
  EXPECT_EQ(FindEndCut(GetParam().window, GetParam().rule), GetParam().expected);
  for (const size_t piece : kPieceLengths) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(GetParam().window, buffer);
    EXPECT_EQ(FindEndCut(window, GetParam().rule), GetParam().expected) << "pieces of " << piece;
  }
}

// Windows of random runs of zero, quiet and loud frames: read a piece at a time, both searches
// land where they land in memory.
TEST(PagedSearch, AgreesWithTheSearchInMemory) {
  // The fixed seed lets a failing round be run again.
  std::mt19937 random(7);
  const StereoFrame kinds[] = {kZero, kQuiet, kLoud, kTone};
  for (int round = 0; round < 300; ++round) {
    std::vector<StereoFrame> frames;
    const int runs = 1 + static_cast<int>(random() % 12);
    for (int r = 0; r < runs; ++r) {
      // Neighbouring runs may draw the same kind and join, so a stretch can be longer than the 120
      // frames of a single draw.
      frames.insert(frames.end(), 1 + random() % 120, kinds[random() % 4]);
    }
    // Run lengths of 1 to 100 against stretches of 1 to 120 frames give zero runs on both sides of
    // the limit. A braced list is evaluated from left to right, so the length is drawn before the
    // digital flag.
    const SilenceRule rule{1 + static_cast<int32_t>(random() % 100), kEnergy, random() % 2 == 0};
    const size_t piece = 1 + random() % 150;
    SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(piece));
    std::vector<StereoFrame> buffer(piece);
    // Both windows are handed the same buffer, so the start search is finished before the end
    // window is built. The search on frames, held whole in memory, gives the expected value.
    PagedWindow start = PagedOf(frames, buffer);
    EXPECT_EQ(FindStartCut(start, rule), FindStartCut(frames, rule));
    PagedWindow end = PagedOf(frames, buffer);
    EXPECT_EQ(FindEndCut(end, rule), FindEndCut(frames, rule));
  }
}

// The worked example's end window: file frames 911 808 to 999 999 of a 1 000 000-frame file,
// track up to 989 999 (window index 78 191), then zero frames.
INSTANTIATE_TEST_SUITE_P(
    Windows, EndCut,
    testing::Values(
        SearchCase{"AllLoud", Pattern({{64, kTone}}), Digital(88), 64},
        SearchCase{"AllZeroShorterThanTheRun", Pattern({{64, kZero}}), Digital(88), 0},
        SearchCase{"TrailingZerosShorterThanTheRun", Pattern({{200, kTone}, {40, kZero}}),
                   Digital(88), 200},
        SearchCase{"RunAtTheBottom", Pattern({{88, kZero}, {100, kTone}}), Digital(88), 0},
        SearchCase{"RunOneShortAtTheBottom", Pattern({{87, kZero}, {100, kTone}}), Digital(88),
                   187},
        SearchCase{"LowestRunWins",
                   Pattern({{30, kTone},
                            {87, kZero},
                            {5, kTone},
                            {88, kZero},
                            {5, kTone},
                            {90, kZero},
                            {5, kTone},
                            {10, kZero}}),
                   Digital(88), 122},
        SearchCase{"WorkedExampleTrailingSilence", Pattern({{78192, kTone}, {10000, kZero}}),
                   Digital(88), 78192},
        SearchCase{"WorkedExampleLastFortyZero", Pattern({{88152, kTone}, {40, kZero}}),
                   Digital(88), 88152},
        SearchCase{"SingleFrameRunLowestWins",
                   Pattern({{5000, kTone}, {1, kZero}, {100, kTone}, {1, kZero}, {10, kTone}}),
                   Digital(1), 5000},
        SearchCase{"LeftSampleZeroOnly", Pattern({{100, kTone}, {100, {0, 7}}, {40, kZero}}),
                   Digital(88), 200},
        SearchCase{"AnalogWorkedExample",
                   Pattern({{73186, kTone},
                            {4, kLoud},
                            {1, kQuiet},
                            {1, kLoud},
                            {5000, kQuiet},
                            {10000, kZero}}),
                   Analog(88), 73190},
        SearchCase{"AnalogQuietDownToTheBottom", Pattern({{59, kQuiet}, {5, kZero}}), Analog(88),
                   0},
        SearchCase{"AnalogTwoLoudFramesAtTheBottom", Pattern({{2, kLoud}, {62, kQuiet}}),
                   Analog(88), 2},
        SearchCase{"AnalogNeverMovesTheCutUp",
                   Pattern({{32, kQuiet}, {2, kLoud}, {90, kZero}, {96, kQuiet}, {4, kLoud}}),
                   Analog(88), 0},
        SearchCase{"AnalogMinimumSamplesAreLoud",
                   Pattern({{50, kTone}, {4, {-32768, -32768}}, {10, {-1, -1}}}),
                   SilenceRule{88, 1036 * 1036, false}, 54}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
