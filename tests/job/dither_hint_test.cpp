// SPDX-License-Identifier: MIT
// The hint for dithered and noisy ends: where only digital silence is trimmed and an end holds
// no zero run as long as the shortest one but quiet audio at its edge, the entry says how much
// analog silence would remove there, and that is what analog silence then removes.

#include "job/dither_hint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/report_lines.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// +-1 in both channels, changing every frame: what a writer's dither leaves as "silence".
std::vector<StereoFrame> DitherFrames(size_t count) {
  std::vector<StereoFrame> frames(count);
  uint32_t state = 12345;
  for (StereoFrame& frame : frames) {
    state = state * 1103515245u + 12345u;
    frame.left = static_cast<int16_t>((state >> 16) % 3) - 1;
    frame.right = static_cast<int16_t>((state >> 20) % 3) - 1;
    if (frame.left == 0 && frame.right == 0) frame.left = 1;  // never a zero frame
  }
  return frames;
}

TrimSettings ShortScans(bool digital) {
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  settings.silenceIsDigital = digital;
  return settings;
}

const std::string kStartLine =
    "No digital silence at the beginning, only audio below the silence level (dither or noise): "
    "analog silence (Options) would remove ";
const std::string kEndLine =
    "No digital silence at the end, only audio below the silence level (dither or noise): "
    "analog silence (Options) would remove ";

class DitherHintTest : public testing::Test {
 protected:
  // Analyses (and cleans) a file of `start` frames, a loud tone, and `end` frames.
  test::JobOutcome Run(const std::vector<StereoFrame>& start, const std::vector<StereoFrame>& end,
                       bool digital) {
    test::WavBuilder wav;
    wav.frames = start;
    test::Append(wav.frames, test::ToneFrames(200000, 12000, -12000));
    test::Append(wav.frames, end);
    host_.entries.clear();
    return test::RunJob(job_, dir_.Write("song.wav", wav.Bytes()), ShortScans(digital));
  }
  std::vector<std::string> Details() const { return host_.entries.back().details; }

  test::TempDir dir_;
  test::RecordingHost host_;
  TrimJob job_{host_};
};

std::vector<StereoFrame> Joined(std::vector<StereoFrame> a, const std::vector<StereoFrame>& b) {
  test::Append(a, b);
  return a;
}

TEST_F(DitherHintTest, DitheredEndsGetTheHintAndAnalogSilenceRemovesWhatItSays) {
  const struct {
    const char* name;
    std::vector<StereoFrame> start;
    std::vector<StereoFrame> end;
    int32_t startHint;
    int32_t endHint;
  } cases[] = {
      {"dither at both ends", DitherFrames(44100), DitherFrames(30000), 44100, 30000},
      // A few zero frames at the very edge, as dither leaves, are no digital silence.
      {"zero frames at the edges", Joined(test::ZeroFrames(2), DitherFrames(44100)),
       Joined(DitherFrames(30000), test::ZeroFrames(3)), 44102, 30003},
      {"dither at the start only", DitherFrames(20000), test::ZeroFrames(1000), 20000, 0},
      // Digital silence is there: the search finds it, no hint.
      {"a zero run before the dither", Joined(test::ZeroFrames(500), DitherFrames(20000)),
       Joined(DitherFrames(20000), test::ZeroFrames(500)), 0, 0},
      // A quiet stretch shorter than the shortest zero run (88 frames) is the music's own.
      {"a short quiet start", DitherFrames(60), DitherFrames(80), 0, 0},
      {"loud from the first frame", {}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::JobOutcome digital = Run(c.start, c.end, true);
    ASSERT_TRUE(digital.accepted);
    EXPECT_EQ(digital.plan.ditherHint, (DitherHint{c.startHint, c.endHint}));
    std::vector<std::string> hints;
    for (const std::string& line : Details()) {
      if (line.starts_with("No digital silence")) hints.push_back(line);
    }
    EXPECT_EQ(hints, DitherHintLines(digital.plan.ditherHint, 44100));
    EXPECT_EQ(hints.size(), size_t{c.startHint > 0} + size_t{c.endHint > 0});

    const test::JobOutcome analog = Run(c.start, c.end, false);
    ASSERT_TRUE(analog.accepted);
    if (c.startHint > 0) {
      EXPECT_EQ(analog.plan.startCut, c.startHint);
    }
    if (c.endHint > 0) {
      EXPECT_EQ(analog.plan.EndCut(), c.endHint);
    }
    EXPECT_EQ(analog.plan.ditherHint, DitherHint{}) << "analog silence gets no hint";
  }
}

// Both comparisons with the shortest zero run Z (88 frames: 2 ms at 44.1 kHz), on both sides, at
// both ends: Z zero frames at the edge are digital silence and leave no hint, Z - 1 are not;
// a quiet stretch of Z frames past the digital cut is a hint, one of Z - 1 is the music's own.
TEST_F(DitherHintTest, BoundariesAtTheShortestZeroRun) {
  constexpr int32_t kZ = 88;
  const struct {
    const char* name;
    int32_t startZeros, startDither, endDither, endZeros;
    int32_t startHint, endHint;
  } cases[] = {
      {.name = "Z - 1 zero frames, then dither",
       .startZeros = kZ - 1,
       .startDither = 1000,
       .endDither = 1000,
       .endZeros = kZ - 1,
       .startHint = kZ - 1 + 1000,
       .endHint = 1000 + kZ - 1},
      {.name = "Z zero frames, then dither",
       .startZeros = kZ,
       .startDither = 1000,
       .endDither = 1000,
       .endZeros = kZ,
       .startHint = 0,
       .endHint = 0},
      {.name = "Z frames of dither",
       .startZeros = 0,
       .startDither = kZ,
       .endDither = kZ,
       .endZeros = 0,
       .startHint = kZ,
       .endHint = kZ},
      {.name = "Z - 1 frames of dither",
       .startZeros = 0,
       .startDither = kZ - 1,
       .endDither = kZ - 1,
       .endZeros = 0,
       .startHint = 0,
       .endHint = 0},
      {.name = "a zero frame, then Z frames of dither",
       .startZeros = 1,
       .startDither = kZ,
       .endDither = kZ,
       .endZeros = 1,
       .startHint = kZ + 1,
       .endHint = kZ + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::JobOutcome outcome =
        Run(Joined(test::ZeroFrames(c.startZeros), DitherFrames(c.startDither)),
            Joined(DitherFrames(c.endDither), test::ZeroFrames(c.endZeros)), true);
    ASSERT_TRUE(outcome.accepted);
    EXPECT_EQ(outcome.plan.ditherHint, (DitherHint{c.startHint, c.endHint}));
  }
}

TEST(DitherHintLines, SayWhereAndHowMuch) {
  EXPECT_EQ(DitherHintLines({}, 44100), std::vector<std::string>{});
  EXPECT_EQ(DitherHintLines({88200, 132299}, 44100),
            (std::vector<std::string>{kStartLine + "2.00s (88200 samples).",
                                      kEndLine + "3.00s (132299 samples)."}));
  EXPECT_EQ(DitherHintLines({0, 24000}, 48000),
            std::vector<std::string>{kEndLine + "0.50s (24000 samples)."});
}

// The preview says the same, and nothing is written.
TEST_F(DitherHintTest, ThePreviewGivesTheHintToo) {
  test::WavBuilder wav;
  wav.frames = DitherFrames(44100);
  test::Append(wav.frames, test::ToneFrames(200000, 12000, -12000));
  const std::vector<uint8_t> bytes = wav.Bytes();
  const std::string path = dir_.Write("song.wav", bytes);
  ASSERT_TRUE(job_.PreviewFile(path, ShortScans(true)));
  EXPECT_EQ(Details().back(), kStartLine + "1.00s (44100 samples).");
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
}

}  // namespace
}  // namespace quorvel
