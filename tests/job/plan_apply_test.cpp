// SPDX-License-Identifier: MIT
// End to end: the decisions on compaction, truncation, normalization and padding, their report
// lines and what ApplyPlan makes of the file. Scan windows of 2 s keep the fixtures small.

#include <gtest/gtest.h>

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

struct ApplyCase {
  std::string name;
  std::function<void(test::WavBuilder&)> fixture;
  std::function<void(TrimSettings&)> adjust;
  int32_t startCut;
  int32_t endPos;
  int32_t padFrames;
  bool nothingChanged;
  std::string entry;  // whole entry text of "t.wav"
  std::function<Bytes(const Bytes& original, const Frames& frames)> expected;
};

void PrintTo(const ApplyCase& c, std::ostream* os) {
  *os << c.name;
}

class PlanAndApply : public testing::TestWithParam<ApplyCase> {};

TEST_P(PlanAndApply, EntryAndBytes) {
  const ApplyCase& c = GetParam();
  test::TempDir dir;
  test::WavBuilder wav;
  c.fixture(wav);
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("t.wav", original);
  test::RecordingHost host;
  TrimSettings settings = test::ShortWindowSettings();
  if (c.adjust) c.adjust(settings);
  TrimJob job(host);

  const test::JobOutcome outcome = test::RunJob(job, path, settings);

  ASSERT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.plan.startCut, c.startCut);
  EXPECT_EQ(outcome.plan.endPos, c.endPos);
  EXPECT_EQ(outcome.plan.padFrames, c.padFrames);
  EXPECT_EQ(outcome.plan.nothingChanged, c.nothingChanged);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.EntryText(0), c.entry);
  EXPECT_EQ(host.completedEntries, std::vector<size_t>{1});
  EXPECT_EQ(host.completedTexts, std::vector<std::string>{host.EntryText(0)});
  EXPECT_FALSE(job.Busy());
  const Bytes actual = test::ReadFileBytes(path);
  const Bytes expected = c.expected(original, wav.frames);
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_TRUE(actual == expected) << "file bytes differ";
}

// A chunk of 256 bytes in front of the data: the audio starts at byte 300.
void AddList(test::WavBuilder& wav) {
  wav.chunksBeforeData.push_back({"LIST", Bytes(248, 0x4C)});
}

const std::string kGap = "  0.07s (3200 samples) has been removed from the beginning.\n";

// Leading silence, a remnant and a gap of 200 frames: StartCut 3 200.
Frames RemnantThenTrack(size_t frames, StereoFrame remnant, StereoFrame track) {
  return Pattern({{1000, kZero}, {2000, remnant}, {200, kZero}, {frames - 3200, track}});
}

std::vector<ApplyCase> CompactionCases() {
  const auto compact = [](TrimSettings& s) { s.compactFile = true; };
  return {
      {"CompactsAfterTheStartCut",
       [](auto& w) { w.frames = RemnantThenTrack(200000, kTone, kTone); }, compact, 3200, 200000, 0,
       false, "t.wav - Done.\n" + kGap + "  WAV has been compacted (12.5Kb recovered).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, Slice(f, 3200, 200000));
       }},
      {"OnlyCompactionDue",
       [](auto& w) {
         AddList(w);
         w.frames = Pattern({{200000, kTone}});
       },
       compact, 0, 200000, 0, false,
       "t.wav - Done.\n"
       "  WAV has been compacted (0.3Kb recovered).\n",
       [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 44, f); }},
      {"AlreadyCompacted",
       [](auto& w) {
         w.frames = Pattern({{200000, kTone}});
       },
       compact, 0, 200000, 0, true,
       "t.wav - No silence found.\n"
       "  WAV was already compacted.\n",
       [](const Bytes& o, const Frames&) { return o; }},
      {"CompactionCountsSkippedBytesAndCutFrames",
       [](auto& w) {
         AddList(w);
         w.frames = Pattern({{64, kZero}, {199936, kTone}});
       },
       compact, 64, 200000, 0, false,
       "t.wav - Done.\n"
       "  0.00s (64 samples) has been removed from the beginning.\n"
       "  WAV has been compacted (0.5Kb recovered).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, Slice(f, 64, 200000));
       }},
      {"CompactionWithoutTruncationLeavesTheOldTail",
       [](auto& w) {
         w.frames = Pattern({{1000, kZero}, {199000, {1000, -999}}});
       },
       [](TrimSettings& s) {
         s.compactFile = true;
         s.truncateFile = false;
       },
       1000, 200000, 0, false,
       "t.wav - Done.\n"
       "  0.02s (1000 samples) has been removed from the beginning.\n"
       "  WAV has been compacted (3.9Kb recovered).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, Slice(f, 1000, 200000),
                                   FrameBytes(Slice(f, 199000, 200000)));
       }},
      {"CompactionNeedsTrimBegin",
       [](auto& w) {
         AddList(w);
         w.frames = Pattern({{64, kZero}, {199936, kTone}});
       },
       [](TrimSettings& s) {
         s.compactFile = true;
         s.trimBegin = false;
       },
       0, 200000, 0, true, "t.wav - No silence found.\n",
       [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 300, f); }},
      {"FmtOf18BytesIsCompacted",
       [](auto& w) {
         w.fmtExtra = {0x22, 0x33};
         w.frames = Pattern({{200000, kTone}});
       },
       compact, 0, 200000, 0, false,
       "t.wav - Done.\n"
       "  WAV has been compacted (0.0Kb recovered).\n",
       [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 44, f); }},
      {"FmtOf18BytesKeepsItsDataStart",
       [](auto& w) {
         w.fmtExtra = {0x22, 0x33};
         w.frames = Pattern({{200000, kTone}});
       },
       nullptr, 0, 200000, 0, true, "t.wav - No silence found.\n",
       [](const Bytes& o, const Frames& f) { return test::CommittedWav(o, 46, f); }},
  };
}

INSTANTIATE_TEST_SUITE_P(Compaction, PlanAndApply, testing::ValuesIn(CompactionCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

std::vector<ApplyCase> TruncationCases() {
  const auto trailing = [](size_t bytes, uint8_t fill = 0xAB) {
    return [bytes, fill](test::WavBuilder& w) {
      w.frames = Pattern({{200000, kTone}});
      w.trailing = Bytes(bytes, fill);
    };
  };
  const auto canonical = [](const Bytes& o, const Frames& f) {
    return test::CommittedWav(o, 44, f);
  };
  const auto keepsTrailing = [](const Bytes& o, const Frames& f) {
    return test::CommittedWav(o, 44, f, Bytes(2048, 0xAB));
  };
  return {
      {"OnlyTrailingBytes", trailing(2048), nullptr, 0, 200000, 0, true,
       "t.wav - No silence found.\n"
       "  WAV has been truncated (2.0Kb recovered).\n",
       canonical},
      {"QuarterKilobyteRoundsAwayFromZero", trailing(256), nullptr, 0, 200000, 0, true,
       "t.wav - No silence found.\n"
       "  WAV has been truncated (0.3Kb recovered).\n",
       canonical},
      {"TwoAndAQuarterKilobytes", trailing(2304), nullptr, 0, 200000, 0, true,
       "t.wav - No silence found.\n"
       "  WAV has been truncated (2.3Kb recovered).\n",
       canonical},
      {"TruncationOff", trailing(2048), [](TrimSettings& s) { s.truncateFile = false; }, 0, 200000,
       0, true, "t.wav - No silence found.\n", keepsTrailing},
      {"TruncationNeedsTrimEnd", trailing(2048), [](TrimSettings& s) { s.trimEnd = false; }, 0,
       200000, 0, true, "t.wav - No silence found.\n", keepsTrailing},
      {"BytesInsideTheDataChunk",
       [](auto& w) {
         w.frames = Pattern({{200000, kTone}});
         w.dataTail = {1, 2};
       },
       nullptr, 0, 200000, 0, true,
       "t.wav - No silence found.\n"
       "  WAV has been truncated (0.0Kb recovered).\n",
       canonical},
      // A pad byte follows only audio of an odd byte count: after even audio a zero is junk.
      {"AZeroByteAfterEvenAudioIsJunk", trailing(1, 0), nullptr, 0, 200000, 0, true,
       "t.wav - No silence found.\n"
       "  WAV has been truncated (0.0Kb recovered).\n",
       canonical},
      {"BytesInsideTheDataChunkWithoutTruncation",
       [](auto& w) {
         w.frames = Pattern({{200000, kTone}});
         w.dataTail = {1, 2};
       },
       [](TrimSettings& s) { s.truncateFile = false; }, 0, 200000, 0, true,
       "t.wav - No silence found.\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, f, {1, 2});
       }},
      {"EndCutWithoutTruncation",
       [](auto& w) {
         w.frames = Pattern({{199000, kTone}, {1000, kZero}});
       },
       [](TrimSettings& s) { s.truncateFile = false; }, 0, 199000, 0, false,
       "t.wav - Done.\n"
       "  0.02s (1000 samples) has been removed from the end.\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, Slice(f, 0, 199000),
                                   FrameBytes(Slice(f, 199000, 200000)));
       }},
      {"EndCutAndTrailingBytes",
       [](auto& w) {
         w.frames = Pattern({{199000, kTone}, {1000, kZero}});
         w.trailing = Bytes(96, 0xAB);
       },
       nullptr, 0, 199000, 0, false,
       "t.wav - Done.\n"
       "  0.02s (1000 samples) has been removed from the end.\n"
       "  WAV has been truncated (4.0Kb recovered).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, Slice(f, 0, 199000));
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Truncation, PlanAndApply, testing::ValuesIn(TruncationCases()),
                         [](const auto& paramInfo) { return paramInfo.param.name; });

std::vector<ApplyCase> NormalizationCases() {
  const auto normalize = [](int32_t level) {
    return [level](TrimSettings& s) {
      s.normalize = true;
      s.normalizeLevel = level;
    };
  };
  // The track with one frame at the peak in its middle.
  const auto peakFrames = [](int16_t peak) {
    return Pattern({{100000, kTone}, {1, {peak, static_cast<int16_t>(-peak)}}, {99999, kTone}});
  };
  return {
      // Peak 16 383 at 0 dB: gain 16 384 / 8 192, +6.02 dB.
      {"DoublesTheLevel", [=](auto& w) { w.frames = peakFrames(16383); }, normalize(0), 0, 200000,
       0, false,
       "t.wav - Done.\n"
       "  WAV has been normalized (volume changed by +6.0dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44,
             MapSamples(f, {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}}));
       }},
      // Peak 21 900 at 0 dB: gain 12 256, +3.50 dB; scaling rounds toward minus infinity.
      {"PositiveGainCarriesAPlus", [=](auto& w) { w.frames = peakFrames(21900); }, normalize(0), 0,
       200000, 0, false,
       "t.wav - Done.\n"
       "  WAV has been normalized (volume changed by +3.5dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44,
             MapSamples(f, {{1000, 1496}, {-1000, -1497}, {21900, 32764}, {-21900, -32765}}));
       }},
      // Peak 31 655 at -1.5 dB: gain 7 134, -1.20 dB.
      {"NegativeGain", [=](auto& w) { w.frames = peakFrames(31655); }, normalize(3), 0, 200000, 0,
       false,
       "t.wav - Done.\n"
       "  WAV has been normalized (volume changed by -1.2dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44, MapSamples(f, {{1000, 870}, {-1000, -871}, {31655, 27566}, {-31655, -27567}}));
       }},
      // Peak 32 767 at -30 dB: gain 259.
      {"LowestLevel", [=](auto& w) { w.frames = peakFrames(32767); }, normalize(24), 0, 200000, 0,
       false,
       "t.wav - Done.\n"
       "  WAV has been normalized (volume changed by -30.0dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44, MapSamples(f, {{1000, 31}, {-1000, -32}, {32767, 1035}, {-32767, -1036}}));
       }},
      {"AlreadyNormalized", [=](auto& w) { w.frames = peakFrames(32767); }, normalize(0), 0, 200000,
       0, true,
       "t.wav - No silence found.\n"
       "  WAV was already normalized.\n",
       [](const Bytes& o, const Frames&) { return o; }},
      // The peak is measured before the cut: the remnant's 20 000 sets the gain (13 421).
      {"PeakIncludesTheRemnantThatIsCut",
       [](auto& w) {
         w.frames = RemnantThenTrack(200000, {20000, -20000}, {10000, -10000});
       },
       normalize(0), 3200, 200000, 0, false,
       "t.wav - Done.\n" + kGap + "  WAV has been normalized (volume changed by +4.3dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44, MapSamples(Slice(f, 3200, 200000), {{10000, 16383}, {-10000, -16384}}));
       }},
      // Without compaction the one rewrite pass still moves the audio to byte 44.
      {"MovesTheAudioToByte44",
       [=](auto& w) {
         AddList(w);
         w.frames = peakFrames(16383);
       },
       normalize(0), 0, 200000, 0, false,
       "t.wav - Done.\n"
       "  WAV has been normalized (volume changed by +6.0dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44,
             MapSamples(f, {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}}));
       }},
      {"MovedAudioWithoutTruncationLeavesTheOldTail",
       [=](auto& w) {
         AddList(w);
         w.frames = peakFrames(16383);
       },
       [](TrimSettings& s) {
         s.normalize = true;
         s.truncateFile = false;
       },
       0, 200000, 0, false,
       "t.wav - Done.\n"
       "  WAV has been normalized (volume changed by +6.0dB).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(
             o, 44, MapSamples(f, {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}}),
             FrameBytes(Slice(f, 200000 - 64, 200000)));
       }},
      // A silent file has peak 0: the gain is the largest there is, and zero stays zero.
      {"SilentFile",
       [](auto& w) {
         w.frames = Pattern({{200000, kZero}});
       },
       normalize(0), 88192, 111808, 0, false,
       "t.wav - Done.\n"
       "  2.00s (88192 samples) has been removed from the beginning.\n"
       "  Initial digital silence duration exceeds the scan length - run again to remove further "
       "silence.\n"
       "  2.00s (88192 samples) has been removed from the end.\n"
       "  Final digital silence duration exceeds the scan length - run again to remove further "
       "silence.\n"
       "  WAV has been truncated (344.5Kb recovered).\n"
       "  WAV has been normalized (volume changed by +90.3dB).\n",
       [](const Bytes& o, const Frames&) {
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
  const auto pad = [](bool track, int32_t endSilence) {
    return [=](TrimSettings& s) {
      s.track2352 = track;
      s.endSilenceLength = endSilence;
    };
  };
  const auto padded = [](size_t zeros) {
    return [zeros](const Bytes& o, const Frames& f) {
      return test::CommittedWav(o, 44, Concat(f, Pattern({{zeros, kZero}})));
    };
  };
  return {
      {"SectorPadding", tone(1000000), pad(true, 0), 0, 1000000, 188, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (188 zero-samples added).\n",
       padded(188)},
      {"AlreadyWholeSectors", tone(999600), pad(true, 0), 0, 999600, 0, true,
       "t.wav - No silence found.\n"
       "  WAV size was already a multiple of Audio-CD sector size.\n",
       [](const Bytes& o, const Frames&) { return o; }},
      {"OneFrameGetsTheRestOfItsSector", tone(1),
       [](TrimSettings& s) {
         s.trimBegin = false;
         s.trimEnd = false;
         s.track2352 = true;
       },
       0, 1, 587, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (587 zero-samples added).\n",
       padded(587)},
      {"EndSilenceThenSectors", tone(1000000), pad(true, 10), 0, 1000000, 44288, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (44288 zero-samples added).\n",
       padded(44288)},
      {"EndSilenceOnly", tone(200000), pad(false, 5), 0, 200000, 22050, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (22050 zero-samples added).\n",
       padded(22050)},
      {"LongestEndSilenceThenSectors", tone(200000), pad(true, 20), 0, 200000, 88708, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (88708 zero-samples added).\n",
       padded(88708)},
      {"SectorsOfTheKeptLength",
       [](auto& w) {
         w.frames = Pattern({{1000, kZero}, {198500, kTone}, {500, kZero}});
       },
       pad(true, 0), 1000, 199500, 244, false,
       "t.wav - Done.\n"
       "  0.02s (1000 samples) has been removed from the beginning.\n"
       "  0.01s (500 samples) has been removed from the end.\n"
       "  WAV has been truncated (2.0Kb recovered).\n"
       "  WAV size has been increased (244 zero-samples added).\n",
       [](const Bytes& o, const Frames&) {
         return test::CommittedWav(o, 44 + 4000, Pattern({{198500, kTone}, {244, kZero}}));
       }},
      // 4 410 zero frames (17 640 bytes) overwrite the first of 20 000 trailing bytes.
      {"ZerosOverwriteTrailingBytes",
       [](auto& w) {
         w.frames = Pattern({{200000, kTone}});
         w.trailing = Bytes(20000, 0xAB);
       },
       [](TrimSettings& s) {
         s.endSilenceLength = 1;
         s.truncateFile = false;
       },
       0, 200000, 4410, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (4410 zero-samples added).\n",
       [](const Bytes& o, const Frames& f) {
         return test::CommittedWav(o, 44, Concat(f, Pattern({{4410, kZero}})), Bytes(2360, 0xAB));
       }},
      {"ZerosReachPastTheTrailingBytes",
       [](auto& w) {
         w.frames = Pattern({{200000, kTone}});
         w.trailing = Bytes(2048, 0xAB);
       },
       [](TrimSettings& s) {
         s.endSilenceLength = 1;
         s.truncateFile = false;
       },
       0, 200000, 4410, false,
       "t.wav - Done.\n"
       "  WAV size has been increased (4410 zero-samples added).\n",
       padded(4410)},
      {"ZerosTravelWithTheCompactedAudio",
       [](auto& w) {
         w.frames = Pattern({{1000, kZero}, {199000, kTone}});
       },
       [](TrimSettings& s) {
         s.compactFile = true;
         s.track2352 = true;
       },
       1000, 200000, 332, false,
       "t.wav - Done.\n"
       "  0.02s (1000 samples) has been removed from the beginning.\n"
       "  WAV has been compacted (3.9Kb recovered).\n"
       "  WAV size has been increased (332 zero-samples added).\n",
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
        "EveryLine",
        [](auto& w) {
          w.frames = Pattern(
              {{1000, kZero}, {100000, kTone}, {1, {16383, -16383}}, {98499, kTone}, {500, kZero}});
        },
        [](TrimSettings& s) {
          s.compactFile = true;
          s.normalize = true;
          s.track2352 = true;
          s.endSilenceLength = 1;
        },
        1000, 199500, 4948, false,
        "t.wav - Done.\n"
        "  0.02s (1000 samples) has been removed from the beginning.\n"
        "  0.01s (500 samples) has been removed from the end.\n"
        "  WAV has been compacted (3.9Kb recovered).\n"
        "  WAV has been truncated (2.0Kb recovered).\n"
        "  WAV has been normalized (volume changed by +6.0dB).\n"
        "  WAV size has been increased (4948 zero-samples added).\n",
        [](const Bytes& o, const Frames& f) {
          const Frames kept =
              MapSamples(Slice(f, 1000, 199500),
                         {{1000, 2000}, {-1000, -2000}, {16383, 32766}, {-16383, -32766}});
          return test::CommittedWav(o, 44, Concat(kept, Pattern({{4948, kZero}})));
        }}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace quorvel
