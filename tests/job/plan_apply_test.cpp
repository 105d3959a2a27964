// SPDX-License-Identifier: MIT
// End to end: the decisions on compaction, truncation, normalization and padding, the facts of
// the report (its words are the wording module's, tested there) and what ApplyPlan makes of the
// file. Scan windows of 2 s keep the fixtures small.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/committed_wav.h"
#include "support/frame_pattern.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::Concat;
using test::FrameBytes;
using test::kTone;
using test::kZero;
using test::MapSamples;
using test::Pattern;
using test::Slice;

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<StereoFrame>;

// One row of the table behind PlanAndApply: how to build the file, how to change the settings,
// what the plan must say and what bytes must remain. The rows use designated initializers, so they
// must name the fields in the order declared here. A field left out keeps its default, which
// stands for a step neither asked for nor due, or for zero bytes.
struct ApplyCase {
  // Becomes part of the test's name, so it must be unique within its suite and made of letters,
  // digits and underscores.
  std::string name;
  // Fills an empty builder. The test calls it without a check, so each row must set it; the same
  // holds for `expected`.
  std::function<void(test::WavBuilder&)> fixture;
  // Changes the short-window settings before the run; null leaves them as they are.
  std::function<void(TrimSettings&)> adjust;
  // The first frame kept. With `endPos`, one past the last frame kept, it gives the kept length:
  // in SilentFile 111808 - 88192 = 23616 frames.
  int32_t startCut = 0;
  int32_t endPos = 0;
  int32_t padFrames = 0;
  // Also true when a truncation is the one thing due: trailing bytes are then dropped from the
  // file, yet the outcome expected is kNothingToDo.
  bool nothingChanged = false;
  PlanStep compaction{};  // asked for, and due
  // How far the audio moves toward the front: the bytes between byte 44 and the old data start,
  // plus 4 bytes for each frame cut at the start.
  int64_t compactedBytes = 0;
  PlanStep truncation{};  // due (a truncation asked for but not due says nothing)
  // Trailing bytes plus 4 bytes for each frame cut at the end, counted before padding. With zeros
  // appended the file shrinks by less than this, or even grows.
  int64_t truncatedBytes = 0;
  PlanStep normalization{};
  int64_t gain = 0;  // the scaling of a due normalization: each sample times gain / 8192
  // Stays true when the length already fits and `padFrames` is 0, as in AlreadyWholeSectors.
  bool paddingRequested = false;
  // Gets the file as it was before the job and the builder's uncut frames, and returns the whole
  // file expected afterwards. Cuts, scaling and zeros must be applied here, apart from the code
  // under test.
  std::function<Bytes(const Bytes& original, const Frames& frames)> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ApplyCase. Without it a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state: each test builds its own directory, file, host and job, so the cases don't
// depend on the order they run in.
class PlanAndApply : public testing::TestWithParam<ApplyCase> {};

// The one body shared by all the suites below. It writes the fixture to disk, runs the job with
// the adjusted settings, then checks three things in turn: the plan, what the host was told, and
// the bytes left in the file.
TEST_P(PlanAndApply, ReportAndBytes) {
  const ApplyCase& c = GetParam();
  test::TempDir dir;
  test::WavBuilder wav;
  c.fixture(wav);
  // Taken before the job runs, because the job edits the file in place and `expected` needs the
  // old bytes.
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  test::RecordingHost host;
  TrimSettings settings = test::ShortWindowSettings();
  // An empty std::function throws when called, and several rows pass nullptr here.
  if (c.adjust) c.adjust(settings);
  TrimJob job(host);

  const test::JobOutcome outcome = test::RunJob(job, path, settings);

  // Fatal, since a refused file would make each check after it fail for the same reason.
  ASSERT_TRUE(outcome.accepted);
  const TrimPlan& plan = outcome.plan;
  EXPECT_EQ(plan.startCut, c.startCut);
  EXPECT_EQ(plan.endPos, c.endPos);
  EXPECT_EQ(plan.padFrames, c.padFrames);
  EXPECT_EQ(plan.nothingChanged, c.nothingChanged);
  EXPECT_EQ(plan.compaction, c.compaction);
  EXPECT_EQ(plan.compactedBytes, c.compactedBytes);
  // Compares `due` alone, while compaction and normalization are compared whole. A row that
  // switches truncation off or leaves it without work therefore needs no entry for it.
  EXPECT_EQ(plan.truncation.due, c.truncation.due);
  EXPECT_EQ(plan.truncatedBytes, c.truncatedBytes);
  EXPECT_EQ(plan.normalization, c.normalization);
  // A gain of 0 in the row means no normalization is due and 0 dB is expected; the condition also
  // keeps log10 away from zero. Example: 16384 / 8192 = 2, and 20 * log10(2) = 6.02 dB.
  EXPECT_NEAR(plan.gainDb, c.gain > 0 ? 20 * std::log10(c.gain / 8192.0) : 0.0, 1e-9);
  EXPECT_EQ(plan.paddingRequested, c.paddingRequested);
  // Fatal, because the next checks index the first result; the same goes for the entries below.
  ASSERT_EQ(host.results.size(), 1u);
  EXPECT_EQ(host.results[0].plan, plan) << "the report holds the plan carried out";
  EXPECT_EQ(host.results[0].outcome,
            c.nothingChanged ? FileOutcome::kNothingToDo : FileOutcome::kCleaned);
  ASSERT_EQ(host.entries.size(), 1u);
  // The braces make a vector with the single element 1, not a vector of one zero.
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  // The text recorded at completion must equal the text the entry holds at the end, so nothing may
  // be added to the entry after it is completed.
  EXPECT_EQ(host.completedTexts, std::vector<std::string>{host.EntryText(0)});
  EXPECT_FALSE(job.Busy());
  const Bytes actual = test::ReadFileBytes(path);
  const Bytes expected = c.expected(original, wav.frames);
  // The sizes are compared separately, so a wrong length can be told from wrong contents in the
  // output.
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected) << "file bytes differ";
}

// A chunk of 256 bytes in front of the data: the audio starts at byte 300.
void AddList(test::WavBuilder& wav) {
  // 248 bytes of payload and the 8 bytes of chunk identifier and size make the 256.
  wav.chunksBeforeData.push_back({"LIST", Bytes(248, 0x4C)});
}

// Leading silence, a remnant and a gap of 200 frames: StartCut 3 200.
Frames RemnantThenTrack(size_t frames, StereoFrame remnant, StereoFrame track) {
  // 1000 + 2000 + 200 = 3200 frames come before the track. `frames` must be at least 3200: it is
  // unsigned, and a smaller value would wrap to a huge track length.
  return Pattern({{1000, kZero}, {2000, remnant}, {200, kZero}, {frames - 3200, track}});
}

std::vector<ApplyCase> CompactionCases() {
  // Switches on compaction alone. It relies on the short-window settings having trimBegin on,
  // which compaction needs; CompactionNeedsTrimBegin shows the other case.
  const auto compact = [](TrimSettings& s) { s.compactFile = true; };
  return {
      {.name = "CompactsAfterTheStartCut",
       .fixture = [](auto& w) { w.frames = RemnantThenTrack(200000, kTone, kTone); },
       .adjust = compact,
       .startCut = 3200,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .compaction = {true, true},
       .compactedBytes = 3200 * 4,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // The kept audio starts at byte 44, directly behind the shortest header, and the 3200
             // cut frames are gone from the file.
             return test::CommittedWav(o, 44, Slice(f, 3200, 200000));
           }},
      {.name = "OnlyCompactionDue",
       .fixture =
           [](auto& w) {
             // No frame is cut here. The 256 bytes in front of the data are reason enough for a
             // compaction, which moves the audio from byte 300 to byte 44.
             AddList(w);
             w.frames = Pattern({{200000, kTone}});
           },
       .adjust = compact,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .compaction = {true, true},
       .compactedBytes = 256,
       .expected = [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 44, f); }},
      {.name = "AlreadyCompacted",
       .fixture =
           [](auto& w) {
             // The audio already starts at byte 44 and nothing is cut, so the compaction is asked
             // for but not due, and the file must stay the same byte for byte.
             w.frames = Pattern({{200000, kTone}});
           },
       .adjust = compact,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .compaction = {true, false},
       .expected = [](const Bytes& o, const Frames&) { return o; }},
      {.name = "CompactionCountsSkippedBytesAndCutFrames",
       .fixture =
           [](auto& w) {
             // The first kept frame lies at 300 + 64 * 4 = 556, so the audio moves 512 bytes: 256
             // of chunk and 256 of cut frames.
             AddList(w);
             w.frames = Pattern({{64, kZero}, {199936, kTone}});
           },
       .adjust = compact,
       .startCut = 64,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .compaction = {true, true},
       .compactedBytes = 256 + 64 * 4,
       .expected = [](const Bytes& o,
                      const Frames& f) { return test::CommittedWav(o, 44, Slice(f, 64, 200000)); }},
      {.name = "CompactionWithoutTruncationLeavesTheOldTail",
       .fixture =
           [](auto& w) {
             // With 1000 frames cut, the 199000 kept ones move down by 4000 bytes and leave the
             // last 4000 bytes of the file outside the audio.
             w.frames = Pattern({{1000, kZero}, {199000, {1000, -999}}});
           },
       .adjust =
           [](TrimSettings& s) {
             s.compactFile = true;
             s.truncateFile = false;
           },
       .startCut = 1000,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .compaction = {true, true},
       .compactedBytes = 1000 * 4,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // The file keeps its length. The place of the last 1000 frames isn't written by the
             // move, so their old bytes still stand there, now behind the end of the audio.
             return test::CommittedWav(o, 44, Slice(f, 1000, 200000),
                                       FrameBytes(Slice(f, 199000, 200000)));
           }},
      {.name = "CompactionNeedsTrimBegin",
       .fixture =
           [](auto& w) {
             // The 64 zero frames would be cut if trimBegin were on. With it off the start cut is
             // 0, the compaction doesn't even count as asked for, and the audio stays at byte 300.
             AddList(w);
             w.frames = Pattern({{64, kZero}, {199936, kTone}});
           },
       .adjust =
           [](TrimSettings& s) {
             s.compactFile = true;
             s.trimBegin = false;
           },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .expected = [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 300, f); }},
      {.name = "FmtOf18BytesIsCompacted",
       .fixture =
           [](auto& w) {
             // Two more bytes in the fmt chunk put the audio at byte 46. A difference that small
             // already makes the compaction due.
             w.fmtExtra = {0x22, 0x33};
             w.frames = Pattern({{200000, kTone}});
           },
       .adjust = compact,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .compaction = {true, true},
       .compactedBytes = 2,
       .expected = [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 44, f); }},
      {.name = "FmtOf18BytesKeepsItsDataStart",
       .fixture =
           [](auto& w) {
             // The same file without compaction: the data start of 46 must be respected, not
             // replaced by the usual 44.
             w.fmtExtra = {0x22, 0x33};
             w.frames = Pattern({{200000, kTone}});
           },
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .expected = [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 46, f); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Compaction, PlanAndApply, testing::ValuesIn(CompactionCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

std::vector<ApplyCase> TruncationCases() {
  // Returns a fixture of 200000 tone frames followed by `bytes` junk bytes. The returned function
  // outlives this one, so it captures by value; references would dangle once the table is built.
  const auto trailing = [](size_t bytes, uint8_t fill = 0xAB) {
    return [bytes, fill](test::WavBuilder& w) {
      w.frames = Pattern({{200000, kTone}});
      w.trailing = Bytes(bytes, fill);
    };
  };
  const auto canonical = [](const Bytes& o, const Frames& f) {
    return test::CommittedWav(o, 44, f);
  };
  // Has the tail of 2048 bytes of 0xAB built in, so it fits just the rows that use trailing(2048)
  // with the default fill.
  const auto keepsTrailing = [](const Bytes& o, const Frames& f) {
    return test::CommittedWav(o, 44, f, Bytes(2048, 0xAB));
  };
  return {
      {.name = "OnlyTrailingBytes",
       .fixture = trailing(2048),
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .truncation = {true, true},
       .truncatedBytes = 2048,
       .expected = canonical},
      {.name = "QuarterKilobyteRoundsAwayFromZero",
       .fixture = trailing(256),
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .truncation = {true, true},
       .truncatedBytes = 256,
       .expected = canonical},
      {.name = "TwoAndAQuarterKilobytes",
       .fixture = trailing(2304),
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .truncation = {true, true},
       .truncatedBytes = 2304,
       .expected = canonical},
      {.name = "TruncationOff",
       .fixture = trailing(2048),
       .adjust = [](TrimSettings& s) { s.truncateFile = false; },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .expected = keepsTrailing},
      {.name = "TruncationNeedsTrimEnd",
       .fixture = trailing(2048),
       .adjust = [](TrimSettings& s) { s.trimEnd = false; },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .expected = keepsTrailing},
      {.name = "BytesInsideTheDataChunk",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{200000, kTone}});
             // Two bytes are less than a frame of 4, so although the data chunk counts them, the
             // audio ends after 200000 whole frames and they are cut off as trailing bytes.
             w.dataTail = {1, 2};
           },
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .truncation = {true, true},
       .truncatedBytes = 2,
       .expected = canonical},
      // A pad byte follows only audio of an odd byte count: after even audio a zero is junk.
      {.name = "AZeroByteAfterEvenAudioIsJunk",
       .fixture = trailing(1, 0),
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .truncation = {true, true},
       .truncatedBytes = 1,
       .expected = canonical},
      {.name = "BytesInsideTheDataChunkWithoutTruncation",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{200000, kTone}});
             w.dataTail = {1, 2};
           },
       .adjust = [](TrimSettings& s) { s.truncateFile = false; },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // With truncation off the two bytes stay in the file, but behind the audio and no
             // longer as a part of it.
             return test::CommittedWav(o, 44, f, {1, 2});
           }},
      {.name = "EndCutWithoutTruncation",
       .fixture =
           [](auto& w) {
             // The end cut takes the 1000 zero frames, and it counts as a change even though no
             // byte is removed from the file.
             w.frames = Pattern({{199000, kTone}, {1000, kZero}});
           },
       .adjust = [](TrimSettings& s) { s.truncateFile = false; },
       .startCut = 0,
       .endPos = 199000,
       .padFrames = 0,
       .nothingChanged = false,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // The audio now ends at frame 199000; the cut frames remain in the file as the bytes
             // after it.
             return test::CommittedWav(o, 44, Slice(f, 0, 199000),
                                       FrameBytes(Slice(f, 199000, 200000)));
           }},
      {.name = "EndCutAndTrailingBytes",
       .fixture =
           [](auto& w) {
             // One truncation takes both parts: 1000 cut frames of 4 bytes and 96 bytes behind
             // them, 4096 in all.
             w.frames = Pattern({{199000, kTone}, {1000, kZero}});
             w.trailing = Bytes(96, 0xAB);
           },
       .adjust = nullptr,
       .startCut = 0,
       .endPos = 199000,
       .padFrames = 0,
       .nothingChanged = false,
       .truncation = {true, true},
       .truncatedBytes = 96 + 1000 * 4,
       .expected = [](const Bytes& o,
                      const Frames& f) { return test::CommittedWav(o, 44, Slice(f, 0, 199000)); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Truncation, PlanAndApply, testing::ValuesIn(TruncationCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

std::vector<ApplyCase> NormalizationCases() {
  // The level is an index, not a number of decibels: the rows below use 0 for 0 dB, 3 for -1.5 dB
  // and 24 for -30 dB.
  const auto normalize = [](int32_t level) {
    return [level](TrimSettings& s) {
      s.normalize = true;
      s.normalizeLevel = level;
    };
  };
  // The track with one frame at the peak in its middle.
  const auto peakFrames = [](int16_t peak) {
    // 100000 + 1 + 99999 frames make 200000. The cast is needed because -peak is an int, which
    // braces don't narrow to int16_t; `peak` is positive here, so its negative always fits.
    return Pattern({{100000, kTone}, {1, {peak, static_cast<int16_t>(-peak)}}, {99999, kTone}});
  };
  return {
      // Peak 16 383 at 0 dB: gain 16 384 / 8 192, +6.02 dB.
      {.name = "DoublesTheLevel",
       .fixture = [=](auto& w) { w.frames = peakFrames(16383); },
       .adjust = normalize(0),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 16384,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // 32767 * 8192 / 16383 is about 16384.5 and the gain is its whole part, 16384. That
             // doubles each sample exactly: 16383 becomes 32766, one short of full scale, and no
             // rounding shows.
             return test::CommittedWav(
                 o, 44,
                 MapSamples(f, {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}}));
           }},
      // Peak 21 900 at 0 dB: gain 12 256, +3.50 dB; scaling rounds toward minus infinity.
      {.name = "PositiveGainCarriesAPlus",
       .fixture = [=](auto& w) { w.frames = peakFrames(21900); },
       .adjust = normalize(0),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 12256,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // 1000 * 12256 / 8192 = 1496.09, which gives 1496, while -1496.09 gives -1497. A
             // division that rounds toward zero would give -1496 and fail this row.
             return test::CommittedWav(
                 o, 44,
                 MapSamples(f, {{1000, 1496}, {-1000, -1497}, {21900, 32764}, {-21900, -32765}}));
           }},
      // Peak 31 655 at -1.5 dB: gain 7 134, -1.20 dB.
      {.name = "NegativeGain",
       .fixture = [=](auto& w) { w.frames = peakFrames(31655); },
       .adjust = normalize(3),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 7134,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // 1000 * 7134 / 8192 = 870.85 becomes 870 and its negative -871, so rounding to the
             // nearest value would fail here too.
             return test::CommittedWav(
                 o, 44,
                 MapSamples(f, {{1000, 870}, {-1000, -871}, {31655, 27566}, {-31655, -27567}}));
           }},
      // Peak 32 767 at -30 dB: gain 259.
      {.name = "LowestLevel",
       .fixture = [=](auto& w) { w.frames = peakFrames(32767); },
       .adjust = normalize(24),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 259,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // 32767 * 259 / 8192 = 1035.97, which rounds down to 1035, and on the negative side
             // to -1036.
             return test::CommittedWav(
                 o, 44, MapSamples(f, {{1000, 31}, {-1000, -32}, {32767, 1035}, {-32767, -1036}}));
           }},
      {.name = "AlreadyNormalized",
       .fixture = [=](auto& w) { w.frames = peakFrames(32767); },
       .adjust = normalize(0),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = true,
       .normalization = {true, false},
       .expected = [](const Bytes& o, const Frames&) { return o; }},
      // The peak is measured before the cut: the remnant's 20 000 sets the gain (13 421).
      {.name = "PeakIncludesTheRemnantThatIsCut",
       .fixture =
           [](auto& w) {
             // The remnant is louder than the track and lies wholly in the start cut. Measured on
             // the kept audio alone, the peak of 10000 would give a gain of 26842 instead.
             w.frames = RemnantThenTrack(200000, {20000, -20000}, {10000, -10000});
           },
       .adjust = normalize(0),
       .startCut = 3200,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 13421,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // Slicing before scaling is enough for the expected bytes, since the gain is already
             // fixed by the remnant. 10000 * 13421 / 8192 = 16383.05 gives 16383, and -16384 on
             // the negative side.
             return test::CommittedWav(
                 o, 44, MapSamples(Slice(f, 3200, 200000), {{10000, 16383}, {-10000, -16384}}));
           }},
      // Without compaction the one rewrite pass still moves the audio to byte 44.
      {.name = "MovesTheAudioToByte44",
       .fixture =
           [=](auto& w) {
             // Puts the audio at byte 300. The row leaves `compaction` at its default, so the plan
             // must not report the move as a compaction.
             AddList(w);
             w.frames = peakFrames(16383);
           },
       .adjust = normalize(0),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 16384,
       .expected =
           [](const Bytes& o, const Frames& f) {
             return test::CommittedWav(
                 o, 44,
                 MapSamples(f, {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}}));
           }},
      {.name = "MovedAudioWithoutTruncationLeavesTheOldTail",
       .fixture =
           [=](auto& w) {
             AddList(w);
             w.frames = peakFrames(16383);
           },
       .adjust =
           [](TrimSettings& s) {
             // Leaves the normalizing level as the short-window settings have it; the gain of
             // 16384 for a peak of 16383 shows that it stands for 0 dB.
             s.normalize = true;
             s.truncateFile = false;
           },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 0,
       .nothingChanged = false,
       .normalization = {true, true},
       .gain = 16384,
       .expected =
           [](const Bytes& o, const Frames& f) {
             // The audio moves down by 256 bytes, which is 64 frames, so the last 64 frames of the
             // old file are not overwritten. They keep their unscaled values.
             return test::CommittedWav(
                 o, 44,
                 MapSamples(f, {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}}),
                 FrameBytes(Slice(f, 200000 - 64, 200000)));
           }},
      // A silent file has peak 0: the gain is the largest there is, and zero stays zero.
      {.name = "SilentFile",
       .fixture =
           [](auto& w) {
             // Each cut ends at its 88192-frame scan window: the start cut is 88192 and the end is
             // 200000 - 88192 = 111808. Silence in the middle, outside both windows, is kept.
             w.frames = Pattern({{200000, kZero}});
           },
       .adjust = normalize(0),
       .startCut = 88192,
       .endPos = 111808,
       .padFrames = 0,
       .nothingChanged = false,
       .truncation = {true, true},
       .truncatedBytes = 88192 * 4,
       .normalization = {true, true},
       .gain = int64_t{1} << 28,
       .expected =
           [](const Bytes& o, const Frames&) {
             // The 23616 kept frames move to byte 44 with the rewrite, so the start cut leaves the
             // file as well, although truncatedBytes counts just the 88192 frames cut at the end.
             return test::CommittedWav(o, 44, Pattern({{23616, kZero}}));
           }},
  };
}

INSTANTIATE_TEST_SUITE_P(Normalization, PlanAndApply, testing::ValuesIn(NormalizationCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

std::vector<ApplyCase> PaddingCases() {
  const auto tone = [](size_t frames) {
    return [frames](test::WavBuilder& w) { w.frames = Pattern({{frames, kTone}}); };
  };
  // The end silence is counted in tenths of a second, 4410 frames each in these files. `track`
  // then rounds the kept length plus that silence up to a multiple of 588 frames, which is 2352
  // bytes.
  const auto pad = [](bool track, int32_t endSilence) {
    return [=](TrimSettings& s) {
      s.track2352 = track;
      s.endSilenceLength = endSilence;
    };
  };
  // For rows that cut nothing: all the frames, then `zeros` zero frames, with no bytes behind
  // them. Example with end silence: 1000000 + 44100 = 1044100 rounds up to 1776 * 588 = 1044288,
  // so 44288 zeros.
  const auto padded = [](size_t zeros) {
    return [zeros](const Bytes& o, const Frames& f) {
      return test::CommittedWav(o, 44, Concat(f, Pattern({{zeros, kZero}})));
    };
  };
  return {
      {.name = "SectorPadding",
       .fixture = tone(1000000),
       .adjust = pad(true, 0),
       .startCut = 0,
       .endPos = 1000000,
       .padFrames = 188,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected = padded(188)},
      {.name = "AlreadyWholeSectors",
       .fixture = tone(999600),
       .adjust = pad(true, 0),
       .startCut = 0,
       .endPos = 999600,
       .padFrames = 0,
       .nothingChanged = true,
       .paddingRequested = true,
       .expected = [](const Bytes& o, const Frames&) { return o; }},
      {.name = "OneFrameGetsTheRestOfItsSector",
       .fixture = tone(1),
       .adjust =
           [](TrimSettings& s) {
             // With both trims off the single frame is kept, and 588 - 1 = 587 zero frames
             // complete its sector.
             s.trimBegin = false;
             s.trimEnd = false;
             s.track2352 = true;
           },
       .startCut = 0,
       .endPos = 1,
       .padFrames = 587,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected = padded(587)},
      {.name = "EndSilenceThenSectors",
       .fixture = tone(1000000),
       .adjust = pad(true, 10),
       .startCut = 0,
       .endPos = 1000000,
       .padFrames = 44288,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected = padded(44288)},
      {.name = "EndSilenceOnly",
       .fixture = tone(200000),
       .adjust = pad(false, 5),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 22050,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected = padded(22050)},
      {.name = "LongestEndSilenceThenSectors",
       .fixture = tone(200000),
       .adjust = pad(true, 20),
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 88708,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected = padded(88708)},
      {.name = "SectorsOfTheKeptLength",
       .fixture =
           [](auto& w) {
             // The padding depends on the 198500 kept frames: 338 * 588 = 198744, so 244 zeros.
             // Taken from the file's 200000 frames it would be 508.
             w.frames = Pattern({{1000, kZero}, {198500, kTone}, {500, kZero}});
           },
       .adjust = pad(true, 0),
       .startCut = 1000,
       .endPos = 199500,
       .padFrames = 244,
       .nothingChanged = false,
       .truncation = {true, true},
       .truncatedBytes = 500 * 4,
       .paddingRequested = true,
       .expected =
           [](const Bytes& o, const Frames&) {
             // Without compaction or normalization the audio isn't moved: its start shifts by the
             // 4000 cut bytes to byte 4044. The file gets 1024 bytes shorter, since 976 bytes of
             // zeros take up part of the 2000 truncated.
             return test::CommittedWav(o, 44 + 4000, Pattern({{198500, kTone}, {244, kZero}}));
           }},
      // 4 410 zero frames (17 640 bytes) overwrite the first of 20 000 trailing bytes.
      {.name = "ZerosOverwriteTrailingBytes",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{200000, kTone}});
             // With truncation off, 20000 - 17640 = 2360 of these bytes must survive behind the
             // zeros.
             w.trailing = Bytes(20000, 0xAB);
           },
       .adjust =
           [](TrimSettings& s) {
             s.endSilenceLength = 1;
             s.truncateFile = false;
           },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 4410,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected =
           [](const Bytes& o, const Frames& f) {
             return test::CommittedWav(o, 44, Concat(f, Pattern({{4410, kZero}})),
                                       Bytes(2360, 0xAB));
           }},
      {.name = "ZerosReachPastTheTrailingBytes",
       .fixture =
           [](auto& w) {
             w.frames = Pattern({{200000, kTone}});
             // These 2048 bytes are fewer than the 17640 bytes of zeros, so none is left and the
             // file grows, even with truncation off.
             w.trailing = Bytes(2048, 0xAB);
           },
       .adjust =
           [](TrimSettings& s) {
             s.endSilenceLength = 1;
             s.truncateFile = false;
           },
       .startCut = 0,
       .endPos = 200000,
       .padFrames = 4410,
       .nothingChanged = false,
       .paddingRequested = true,
       .expected = padded(4410)},
      {.name = "ZerosTravelWithTheCompactedAudio",
       .fixture =
           [](auto& w) {
             // 199000 kept frames round up to 339 * 588 = 199332, hence 332 zeros. They must
             // follow the audio at its new place, not at its old end.
             w.frames = Pattern({{1000, kZero}, {199000, kTone}});
           },
       .adjust =
           [](TrimSettings& s) {
             s.compactFile = true;
             s.track2352 = true;
           },
       .startCut = 1000,
       .endPos = 200000,
       .padFrames = 332,
       .nothingChanged = false,
       .compaction = {true, true},
       .compactedBytes = 1000 * 4,
       .paddingRequested = true,
       .expected =
           [](const Bytes& o, const Frames&) {
             return test::CommittedWav(o, 44, Pattern({{199000, kTone}, {332, kZero}}));
           }},
  };
}

INSTANTIATE_TEST_SUITE_P(Padding, PlanAndApply, testing::ValuesIn(PaddingCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

// Every line at once, in the fixed order: start, end, compaction, truncation, normalization,
// padding. Kept 198 500 frames + 4 410 end silence, rounded up to whole sectors: 4 948.
INSTANTIATE_TEST_SUITE_P(
    Order, PlanAndApply,
    testing::Values(ApplyCase{
        .name = "EveryLine",
        .fixture =
            [](auto& w) {
              // The five parts add up to 200000 frames. The peak frame lies in the kept range and
              // gives the gain of 16384, and the zeros at both ends are what the cuts take.
              w.frames = Pattern({{1000, kZero},
                                  {100000, kTone},
                                  {1, {16383, -16383}},
                                  {98499, kTone},
                                  {500, kZero}});
            },
        .adjust =
            [](TrimSettings& s) {
              s.compactFile = true;
              s.normalize = true;
              s.track2352 = true;
              s.endSilenceLength = 1;
            },
        .startCut = 1000,
        .endPos = 199500,
        .padFrames = 4948,
        .nothingChanged = false,
        .compaction = {true, true},
        .compactedBytes = 1000 * 4,
        .truncation = {true, true},
        .truncatedBytes = 500 * 4,
        .normalization = {true, true},
        .gain = 16384,
        .paddingRequested = true,
        .expected =
            [](const Bytes& o, const Frames& f) {
              // Cut first, then scaled: the peak of 16383 becomes 32766 and the tone doubles.
              const Frames kept =
                  MapSamples(Slice(f, 1000, 199500),
                             {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}});
              // 198500 + 4948 = 203448 frames, or 346 sectors, from byte 44. The file ends up
              // larger than before although the plan reports 4000 bytes compacted and 2000
              // truncated.
              return test::CommittedWav(o, 44, Concat(kept, Pattern({{4948, kZero}})));
            }}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
