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
// The least energy that counts as loud. kLoud meets it exactly and kQuiet falls one short, so a
// comparison that is off by one, or > in place of >=, changes where the analog cases land.
constexpr int64_t kEnergy = 33 * 33;

// The fields are set by position: shortest zero run, threshold energy, digital silence. The rest
// keep their defaults, with which remnants are removed; KeepingRemnants below turns that off.
SilenceRule Digital(int32_t run) {
  return {run, kEnergy, true};
}
// The same zero run as Digital, but the cut then moves on over quiet frames as well, until four
// loud frames in a row stop it.
SilenceRule Analog(int32_t run) {
  return {run, kEnergy, false};
}

// One window and the number its search must give. For StartCut `expected` is the first frame kept;
// for EndCut it is the number of frames kept from the window's start.
struct SearchCase {
  std::string name;
  std::vector<StereoFrame> window;
  SilenceRule rule;
  int32_t expected;
};

// GoogleTest finds this overload when it prints a parameter. The name is enough, since some
// windows hold more than 88 000 frames.
void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

// A window read a piece of `piece` frames at a time from frames, as a file of a very high sample
// rate is searched.
PagedWindow PagedOf(const std::vector<StereoFrame>& frames, std::vector<StereoFrame>& buffer) {
  // The reader holds `frames` by reference, so the frames must outlive the window. Each call fills
  // the whole span it is given, starting at window frame `first`.
  return PagedWindow(buffer, static_cast<int32_t>(frames.size()),
                     [&frames](std::span<StereoFrame> piece, int32_t first) {
                       // A read past the window's end fails the test and leaves the lambda before
                       // the copy could run over. ASSERT_LE needs a function that returns void,
                       // which this lambda is.
                       ASSERT_LE(first + piece.size(), frames.size());
                       std::copy_n(frames.begin() + first, piece.size(), piece.begin());
                     });
}

// Lengths that put piece borders inside the runs being counted: 1 and 3 are shorter than the four
// loud frames, 64 is shorter than the usual run of 88 zeros, and 1000 holds many of the windows
// whole.
constexpr size_t kPieceLengths[] = {1, 3, 64, 1000};

class StartCut : public testing::TestWithParam<SearchCase> {};

TEST_P(StartCut, Lands) {
  EXPECT_EQ(FindStartCut(GetParam().window, GetParam().rule), GetParam().expected);
  // A count has to carry over from one piece to the next, so the piece length must make no
  // difference to the cut.
  for (const size_t piece : kPieceLengths) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(GetParam().window, buffer);
    EXPECT_EQ(FindStartCut(window, GetParam().rule), GetParam().expected) << "pieces of " << piece;
  }
}

// The worked example's start window: leading silence, remnant, gap, track with an isolated zero.
std::vector<StereoFrame> RemnantWindow(size_t gap) {
  // The gap is taken out of the tone before it, so it ends at frame 3200 whatever its length: 1000
  // + (2200 - gap) + gap. The window has 88 192 frames in all, with the lone zero at frame 50 000.
  // `gap` may be at most 2200, as the subtraction is unsigned.
  return Pattern({{1000, kZero},
                  {2200 - gap, kTone},
                  {gap, kZero},
                  {46800, kTone},
                  {1, kZero},
                  {38191, kTone}});
}

// HighestRunWins: the runs of 90 and 88 are both long enough, and the cut falls after the higher
// one, 10 + 5 + 90 + 5 + 88 = 198; the 87 zeros above are one short. AnalogWorkedExample: the zero
// run ends at 3200, 300 quiet frames lead to 3500, and three loud frames broken by a quiet one are
// passed, giving 3504. In AnalogMinimumSamplesAreLoud a frame's energy is 2^31, one more than a
// signed 32-bit integer holds.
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

// An expected 0 means that the whole window goes, the window's size that nothing does.
// LowestRunWins shows the direction: the 87 zeros at frame 30 are one short, so the run of 88 at
// 30 + 87 + 5 = 122 sets the kept length, and the 90 zeros further up play no part.
TEST_P(EndCut, Lands) {
  EXPECT_EQ(FindEndCut(GetParam().window, GetParam().rule), GetParam().expected);
  for (const size_t piece : kPieceLengths) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(GetParam().window, buffer);
    EXPECT_EQ(FindEndCut(window, GetParam().rule), GetParam().expected) << "pieces of " << piece;
  }
}

// ---- The searches written out frame by frame from their rules ----

// Where a cut lands, and the remnant it takes.
struct CutAndRemnant {
  // At the start the first frame kept, at the end the number of frames kept.
  int32_t cut = 0;
  // Stays at its default when the cut takes nothing but silence.
  Remnant remnant;

  // Compares the cut and the whole remnant, so one EXPECT_EQ checks both.
  bool operator==(const CutAndRemnant&) const = default;
};

void PrintTo(const CutAndRemnant& c, std::ostream* os) {
  *os << "cut " << c.cut << ", remnant of " << c.remnant.audioFrames << " from "
      << c.remnant.audioStart << ", gap of " << c.remnant.gapFrames;
}

// Reduces a search's result to the two parts that the reference functions work out, so that they
// can be compared directly.
CutAndRemnant Landed(const SearchedCut& searched) {
  return {searched.cut, searched.remnant};
}

// Both samples must be zero; a frame such as {0, 7} ends a zero run.
bool IsZero(const StereoFrame& frame) {
  return frame.left == 0 && frame.right == 0;
}
// Measures against kEnergy and not a rule's own threshold, so the reference functions below hold
// just for rules made with kEnergy.
bool IsLoud(const StereoFrame& frame) {
  return frame.left * frame.left + frame.right * frame.right >= kEnergy;
}

// From `from` upward past quiet frames to the first of four loud ones in a row.
int32_t RefineUp(const std::vector<StereoFrame>& w, int32_t from) {
  int32_t k = from;
  int32_t count = 0;
  while (k < static_cast<int32_t>(w.size()) && count < 4) {
    // One quiet frame starts the count again, so three loud frames, a quiet one and three more do
    // not stop the search.
    count = IsLoud(w[k]) ? count + 1 : 0;
    ++k;
  }
  // Steps back over the loud frames counted. With the fourth at frame 28, k is 29 and the result
  // 25. A shorter loud run at the top is kept too: two loud frames at the end of 64 give 64 - 2 =
  // 62. Quiet to the top gives the window's size.
  return k - count;
}

// From below `end` downward to just after the last of four loud ones in a row.
int32_t RefineDown(const std::vector<StereoFrame>& w, int32_t end) {
  // `end` is exclusive, and an `end` of 0 skips the loop and gives 0.
  int32_t k = end - 1;
  int32_t count = 0;
  while (k >= 0 && count < 4) {
    count = IsLoud(w[k]) ? count + 1 : 0;
    --k;
  }
  // k + 1 is the lowest frame looked at, and adding the count gives the frame just after the loud
  // run. For loud frames 73 186 to 73 189, k stops at 73 185 and the result is 73 190. Two loud
  // frames at the very bottom give 2, a window with none gives 0.
  return k + 1 + count;
}

// The start: without the remnant rule the silence from frame 0 on; with it the description's
// downward count to the highest run of Z zero frames, and the audio between the silence at the
// start and that run.
CutAndRemnant ReferenceStart(const std::vector<StereoFrame>& w, const SilenceRule& rule) {
  // With the remnant rule the window needs at least one frame, because the downward count reads
  // frame n - 1 before it tests anything.
  const auto n = static_cast<int32_t>(w.size());
  int32_t zeros = 0;
  while (zeros < n && IsZero(w[zeros])) ++zeros;
  // The silence at the start by itself, whatever gaps lie higher up. It is the whole answer
  // without the remnant rule, and the point where a remnant's audio begins with it.
  const int32_t silence = rule.digitalOnly ? zeros : RefineUp(w, zeros);
  if (!rule.removeRemnants) return {silence, {}};
  int32_t i = n - 1;
  int32_t count = 0;
  for (;;) {
    count = IsZero(w[i]) ? count + 1 : 0;
    // Leaves before `i` is lowered, so `i` stays on the lowest frame counted and i + count is the
    // frame after the run.
    if (i == 0 || count >= rule.minZeroRun) break;
    --i;
  }
  // Also right when frame 0 is reached with a run that is too short: 40 leading zeros leave i = 0
  // and count = 40, a cut at 40, and a window that begins with audio gives 0.
  const int32_t digital = i + count;
  const int32_t cut = rule.digitalOnly ? digital : RefineUp(w, digital);
  // Without a long enough run there is no gap. The count then holds just the leading zeros, so the
  // cut equals the silence at the start and takes no audio.
  if (count < rule.minZeroRun) return {cut, {}};
  // The count stopped as soon as it had minZeroRun frames, but the gap may reach further down.
  // With 300 zeros from frame 40 and a run of 88 it stopped at 252; this walks on to 40, so that
  // the gap is 300 frames long.
  int32_t gapStart = digital;
  while (gapStart > 0 && IsZero(w[gapStart - 1])) --gapStart;
  // There is no remnant if the run is itself the leading silence, or if the analog search from the
  // start has already passed everything below the gap as quiet. With 10 zero, 100 quiet and 88
  // zero frames the silence reaches 198, beyond the gap's start at 110.
  if (gapStart == 0 || silence >= gapStart) return {cut, {}};
  // Audio length, audio start, gap length. In the worked example the silence ends at 1000, the gap
  // starts at 3000 and the cut is 3200: {2000, 1000, 200}. The gap is measured to the refined cut,
  // so quiet frames after the zeros belong to it.
  return {cut, {gapStart - silence, silence, cut - gapStart}};
}

// The mirror of ReferenceStart, counting upward to the lowest long enough run. It likewise needs a
// frame to read when the remnant rule is on.
CutAndRemnant ReferenceEnd(const std::vector<StereoFrame>& w, const SilenceRule& rule) {
  const auto n = static_cast<int32_t>(w.size());
  int32_t zeros = 0;
  while (zeros < n && IsZero(w[n - 1 - zeros])) ++zeros;
  // Refining from n instead of n - zeros gives the same result, since zero frames are quiet.
  const int32_t silence = rule.digitalOnly ? n - zeros : RefineDown(w, n);
  if (!rule.removeRemnants) return {silence, {}};
  int32_t i = 0;
  int32_t count = 0;
  for (;;) {
    count = IsZero(w[i]) ? count + 1 : 0;
    if (i == n - 1 || count >= rule.minZeroRun) break;
    ++i;
  }
  // The first frame of the run, which is also the number of frames before it. If the top is
  // reached with too few zeros, this leaves off just the trailing ones.
  const int32_t digital = i + 1 - count;
  const int32_t keep = rule.digitalOnly ? digital : RefineDown(w, i + 1);
  if (count < rule.minZeroRun) return {keep, {}};
  // Walks up over the zeros beyond the minZeroRun already counted, to the first frame after the
  // gap.
  int32_t gapEnd = digital;
  while (gapEnd < n && IsZero(w[gapEnd])) ++gapEnd;
  // Nothing but silence lies above the cut if the gap reaches the window's top, or if the analog
  // search from the end came down to the gap or below it.
  if (gapEnd == n || silence <= gapEnd) return {keep, {}};
  // For 100 tone, 200 zero, 1800 tone and 8000 zero frames the silence starts at 2100, the gap
  // ends at 300 and 100 frames are kept: {1800, 300, 200}.
  return {keep, {silence - gapEnd, gapEnd, gapEnd - keep}};
}

// Windows of random runs of zero, quiet and loud frames: read a piece at a time, both searches
// land where they land in memory, and both land where their rules say, with the remnant rule and
// without it.
TEST(PagedSearch, AgreesWithTheSearchInMemoryAndTheRules) {
  // A fixed seed, so that a failing round comes back on the next run of the same build.
  std::mt19937 random(7);
  const StereoFrame kinds[] = {kZero, kQuiet, kLoud, kTone};
  for (int round = 0; round < 600; ++round) {
    std::vector<StereoFrame> frames;
    const int runs = 1 + static_cast<int>(random() % 12);
    for (int r = 0; r < runs; ++r) {
      // Each run has at least one frame, so no window is empty, which the reference functions rely
      // on. Neighbouring runs may be of the same kind and join. The compiler may make the two
      // draws in either order, so windows can differ between compilers.
      frames.insert(frames.end(), 1 + random() % 120, kinds[random() % 4]);
    }
    // Zero runs of 1 to 100 frames against stretches of 1 to 120 give gaps both too short and long
    // enough. The threshold must stay kEnergy, the one IsLoud uses.
    const SilenceRule rule{.minZeroRun = 1 + static_cast<int32_t>(random() % 100),
                           .thresholdEnergy = kEnergy,
                           .digitalOnly = random() % 2 == 0,
                           .removeRemnants = random() % 2 == 0};
    const size_t piece = 1 + random() % 150;
    SCOPED_TRACE("round " + std::to_string(round) + ", pieces of " + std::to_string(piece));
    std::vector<StereoFrame> buffer(piece);
    const MemoryWindow memory(frames);
    PagedWindow start = PagedOf(frames, buffer);
    // Compares the full results of the paged and the in-memory search; the next check ties the
    // in-memory one to the rules, and so both.
    EXPECT_EQ(SearchStartCut(start, rule), SearchStartCut(memory, rule));
    EXPECT_EQ(Landed(SearchStartCut(memory, rule)), ReferenceStart(frames, rule));
    // Uses the same buffer as `start`, so `start` must not be searched again from here on.
    PagedWindow end = PagedOf(frames, buffer);
    EXPECT_EQ(SearchEndCut(end, rule), SearchEndCut(memory, rule));
    EXPECT_EQ(Landed(SearchEndCut(memory, rule)), ReferenceEnd(frames, rule));
  }
}

// ---- What a cut takes beside the silence ----

SilenceRule KeepingRemnants(SilenceRule rule) {
  // `rule` is a copy, so the caller's rule keeps its remnant setting.
  rule.removeRemnants = false;
  return rule;
}

struct RemnantCase {
  std::string name;
  std::vector<StereoFrame> window;
  SilenceRule rule;
  // Written {cut, {audio frames, first audio frame, gap frames}}; an inner {} means no remnant.
  CutAndRemnant expected;  // the cut; the remnant's audio frames, its first frame and its gap
};

void PrintTo(const RemnantCase& c, std::ostream* os) {
  *os << c.name;
}

class StartRemnant : public testing::TestWithParam<RemnantCase> {};

// Checks the remnant as well as the cut, in memory and for each piece length, since the audio and
// the gap may lie in pieces other than the one where the cut lands.
TEST_P(StartRemnant, IsTheAudioBetweenTheSilenceAndTheGap) {
  const RemnantCase& c = GetParam();
  EXPECT_EQ(Landed(SearchStartCut(MemoryWindow(c.window), c.rule)), c.expected);
  for (const size_t piece : kPieceLengths) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(c.window, buffer);
    EXPECT_EQ(Landed(SearchStartCut(window, c.rule)), c.expected) << "pieces of " << piece;
  }
}

// TwoRemnants: the highest run covers 150 to 237 and the silence ends at 10, so the audio is 140
// frames, including the 90 zeros in the middle. AnalogLoudRemnant: the silence ends at 10 + 20 =
// 30 and the gap starts at 60; its 88 zeros and the 40 quiet frames after them make 128, and the
// cut is 188.
INSTANTIATE_TEST_SUITE_P(
    Windows, StartRemnant,
    testing::Values(
        RemnantCase{"LeadingSilenceIsNoRemnant",
                    Pattern({{1000, kZero}, {200, kTone}}),
                    Digital(88),
                    {1000, {}}},
        RemnantCase{"WorkedExample", RemnantWindow(200), Digital(88), {3200, {2000, 1000, 200}}},
        RemnantCase{"GapOneShortKeepsTheRemnant",
                    Pattern({{1000, kZero}, {2000, kTone}, {87, kZero}, {100, kTone}}),
                    Digital(88),
                    {1000, {}}},
        RemnantCase{"GapOfExactlyTheRun",
                    Pattern({{1000, kZero}, {2000, kTone}, {88, kZero}, {100, kTone}}),
                    Digital(88),
                    {3088, {2000, 1000, 88}}},
        RemnantCase{"AudioFromFrameZero",
                    Pattern({{500, kTone}, {88, kZero}, {64, kTone}}),
                    Digital(88),
                    {588, {500, 0, 88}}},
        RemnantCase{"AudioFromFrameOne",
                    Pattern({{1, kZero}, {499, kTone}, {88, kZero}, {64, kTone}}),
                    Digital(88),
                    {588, {499, 1, 88}}},
        RemnantCase{"TheWholeGapUpToTheCut",
                    Pattern({{10, kZero}, {30, kTone}, {300, kZero}, {100, kTone}}),
                    Digital(88),
                    {340, {30, 10, 300}}},
        // Everything below the highest run counts: both bits of audio, and the run between them.
        RemnantCase{
            "TwoRemnants",
            Pattern({{10, kZero}, {20, kTone}, {90, kZero}, {30, kTone}, {88, kZero}, {50, kTone}}),
            Digital(88),
            {238, {140, 10, 88}}},
        RemnantCase{"AGapReachingTheTop",
                    Pattern({{100, kTone}, {88, kZero}}),
                    Digital(88),
                    {188, {100, 0, 88}}},
        RemnantCase{"SingleFrameRun",
                    Pattern({{70, kTone}, {1, kZero}, {10, kTone}}),
                    Digital(1),
                    {71, {70, 0, 1}}},
        // With analog silence the silence at the start is the refinement's: a quiet remnant is
        // silence, a loud one is audio from its first four loud frames on; the gap takes the
        // quiet frames after the zero run.
        RemnantCase{"AnalogQuietRemnantIsSilence",
                    Pattern({{10, kZero}, {100, kQuiet}, {88, kZero}, {50, kTone}}),
                    Analog(88),
                    {198, {}}},
        RemnantCase{"AnalogThreeLoudFramesAreSilence",
                    Pattern({{5, kZero}, {3, kLoud}, {10, kQuiet}, {88, kZero}, {60, kTone}}),
                    Analog(88),
                    {106, {}}},
        RemnantCase{
            "AnalogLoudRemnant",
            Pattern(
                {{10, kZero}, {20, kQuiet}, {30, kTone}, {88, kZero}, {40, kQuiet}, {50, kTone}}),
            Analog(88),
            {188, {30, 30, 128}}},
        // Without the rule: the silence from frame 0 on, never past a frame that is not silent.
        RemnantCase{
            "KeptWorkedExample", RemnantWindow(200), KeepingRemnants(Digital(88)), {1000, {}}},
        RemnantCase{"KeptAudioFromFrameZero",
                    Pattern({{500, kTone}, {88, kZero}, {64, kTone}}),
                    KeepingRemnants(Digital(88)),
                    {0, {}}},
        RemnantCase{"KeptFewerZerosThanTheRun",
                    Pattern({{40, kZero}, {200, kTone}}),
                    KeepingRemnants(Digital(88)),
                    {40, {}}},
        RemnantCase{"KeptAllZero", Pattern({{64, kZero}}), KeepingRemnants(Digital(1)), {64, {}}},
        RemnantCase{"KeptSingleFrameRun",
                    Pattern({{70, kTone}, {1, kZero}, {10, kTone}}),
                    KeepingRemnants(Digital(1)),
                    {0, {}}},
        RemnantCase{"KeptAnalogStopsAtTheRemnant",
                    Pattern({{5, kZero}, {10, kQuiet}, {4, kLoud}, {88, kZero}, {20, kTone}}),
                    KeepingRemnants(Analog(88)),
                    {15, {}}},
        RemnantCase{"KeptAnalogPassesAQuietRemnant",
                    Pattern({{10, kZero}, {100, kQuiet}, {88, kZero}, {50, kTone}}),
                    KeepingRemnants(Analog(88)),
                    {198, {}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

class EndRemnant : public testing::TestWithParam<RemnantCase> {};

// Here the cut is a kept length, while the remnant's first frame is still an index from the
// window's start, just after the gap.
TEST_P(EndRemnant, IsTheAudioBetweenTheGapAndTheSilence) {
  const RemnantCase& c = GetParam();
  EXPECT_EQ(Landed(SearchEndCut(MemoryWindow(c.window), c.rule)), c.expected);
  for (const size_t piece : kPieceLengths) {
    std::vector<StereoFrame> buffer(piece);
    PagedWindow window = PagedOf(c.window, buffer);
    EXPECT_EQ(Landed(SearchEndCut(window, c.rule)), c.expected) << "pieces of " << piece;
  }
}

// AnalogLoudRemnant: the gap ends at 50 + 40 + 88 = 178 and the loud audio at 208, so the remnant
// is 30 frames from 178. The 40 quiet frames before the zeros go with the gap, 128 in all, leaving
// 50 to keep. GapOneShortKeepsTheRemnant: 87 zeros are no gap, so just the last 10 frames go and
// 100 + 87 + 1800 = 1987 stay.
INSTANTIATE_TEST_SUITE_P(
    Windows, EndRemnant,
    testing::Values(
        RemnantCase{"TrailingSilenceIsNoRemnant",
                    Pattern({{200, kTone}, {1000, kZero}}),
                    Digital(88),
                    {200, {}}},
        RemnantCase{"TrackGapRemnantSilence",
                    Pattern({{100, kTone}, {200, kZero}, {1800, kTone}, {8000, kZero}}),
                    Digital(88),
                    {100, {1800, 300, 200}}},
        RemnantCase{"GapOneShortKeepsTheRemnant",
                    Pattern({{100, kTone}, {87, kZero}, {1800, kTone}, {10, kZero}}),
                    Digital(88),
                    {1987, {}}},
        RemnantCase{"AudioToTheLastFrame",
                    Pattern({{200, kTone}, {88, kZero}, {500, kTone}}),
                    Digital(88),
                    {200, {500, 288, 88}}},
        RemnantCase{"TheWholeGapFromTheCut",
                    Pattern({{100, kTone}, {300, kZero}, {30, kTone}, {10, kZero}}),
                    Digital(88),
                    {100, {30, 400, 300}}},
        RemnantCase{"AGapFromTheBottom",
                    Pattern({{88, kZero}, {100, kTone}}),
                    Digital(88),
                    {0, {100, 88, 88}}},
        RemnantCase{"AnalogQuietRemnantIsSilence",
                    Pattern({{50, kTone}, {88, kZero}, {100, kQuiet}, {10, kZero}}),
                    Analog(88),
                    {50, {}}},
        RemnantCase{
            "AnalogLoudRemnant",
            Pattern(
                {{50, kTone}, {40, kQuiet}, {88, kZero}, {30, kTone}, {20, kQuiet}, {10, kZero}}),
            Analog(88),
            {50, {30, 178, 128}}},
        RemnantCase{"KeptTrackGapRemnantSilence",
                    Pattern({{100, kTone}, {200, kZero}, {1800, kTone}, {8000, kZero}}),
                    KeepingRemnants(Digital(88)),
                    {2100, {}}},
        RemnantCase{"KeptAudioToTheLastFrame",
                    Pattern({{200, kTone}, {88, kZero}, {500, kTone}}),
                    KeepingRemnants(Digital(88)),
                    {788, {}}},
        RemnantCase{"KeptAllZero", Pattern({{64, kZero}}), KeepingRemnants(Digital(88)), {0, {}}},
        RemnantCase{"KeptAnalogStopsAtTheRemnant",
                    Pattern({{20, kTone}, {88, kZero}, {4, kLoud}, {10, kQuiet}, {5, kZero}}),
                    KeepingRemnants(Analog(88)),
                    {112, {}}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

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
