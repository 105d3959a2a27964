// SPDX-License-Identifier: MIT
// The hint that names the level that works, on recordings of analog sources made here: a record
// side with and without clicks, tape hiss and room tone, noise floors from -75 to -50 dB of full
// scale, 1, 2 and 6 channels, 16 and 24 bits and float. With RMS detection, analog silence at the
// level the hint names (or at the level in force, where the dither hint says it works) cuts each
// end within 20 ms of where the sound begins and ends, whatever the clicks, and removes exactly
// what the hint said.
#include "job/noise_floor_hint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/analog_recording.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

constexpr SampleKind kS = SampleKind::kSignedInt;
constexpr SampleKind kF = SampleKind::kFloat;

// The -60 dB of the list (the default level).
constexpr int32_t kDefaultLevel = 5;

struct Fixture {
  std::string name;
  test::FormatLayout layout;
  double noiseDb = -65.0;
  bool clicks = false;
  double lead = 4.0;  // seconds of noise before the sound, and after it
  double tail = 7.0;
  int32_t scan = 10;  // seconds of the scan windows
};

void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

std::vector<uint8_t> FileBytes(const test::FormatLayout& layout,
                               const std::vector<uint8_t>& audio) {
  test::FormatFile file;
  file.layout = layout;
  file.audio = audio;
  return file.Bytes();
}

test::RecordingShape SpecOf(const Fixture& f) {
  test::RecordingShape shape;
  shape.layout = f.layout;
  shape.noiseDb = f.noiseDb;
  shape.leadSeconds = f.lead;
  shape.soundSeconds = 10.0;
  shape.tailSeconds = f.tail;
  // On a record: one early in the lead-in, one just before the music, one in the run-out.
  if (f.clicks) shape.clicks = {0.7, f.lead - 1.5, f.lead + 10.0 + f.tail / 2};
  return shape;
}

TrimSettings RmsSettings(int32_t scan = 10) {
  TrimSettings settings;
  settings.trimBeginLengthScan = scan;
  settings.trimEndLengthScan = scan;
  settings.silenceDetection = kDetectionRms;
  settings.detectionWindow = 20;
  return settings;
}

// The level a hint stands for at one end and what it says a run removes there; none: no hint.
struct NamedLevel {
  bool hinted = false;
  int32_t level = 0;
  int64_t frames = 0;
};

NamedLevel LevelOf(const FloorHint& floor, int32_t ditherFrames) {
  if (floor.frames > 0) return {true, floor.levelIndex, floor.frames};
  if (ditherFrames > 0) return {true, kDefaultLevel, ditherFrames};
  return {};
}

class FloorHintOnRecordings : public testing::TestWithParam<Fixture> {
 protected:
  TrimPlan Preview(const std::string& path, const TrimSettings& settings) {
    EXPECT_TRUE(job_.PreviewFile(path, settings));
    return job_.Plan();
  }

  test::TempDir dir_;
  test::RecordingHost host_;
  TrimJob job_{host_};
};

TEST_P(FloorHintOnRecordings, TheNamedLevelCutsWhereTheSoundBeginsAndEnds) {
  const Fixture& f = GetParam();
  const test::Recording recording = test::AnalogRecording(SpecOf(f));
  const std::string path = dir_.Write("side.wav", FileBytes(f.layout, recording.audio));
  const int64_t tolerance = 20 * int64_t{f.layout.sampleRate} / 1000;

  for (const bool digital : {true, false}) {
    SCOPED_TRACE(digital ? "digital silence in force" : "analog silence at -60 dB in force");
    TrimSettings settings = RmsSettings(f.scan);
    settings.silenceIsDigital = digital;
    const TrimPlan hinted = Preview(path, settings);
    const NamedLevel start = LevelOf(hinted.floorHint.start, hinted.ditherHint.startFrames);
    const NamedLevel end = LevelOf(hinted.floorHint.end, hinted.ditherHint.endFrames);
    if (!digital) {
      // Analog silence at -60 dB: where it works, there is nothing to hint.
      EXPECT_EQ(hinted.ditherHint, DitherHint{});
      if (!start.hinted) {
        EXPECT_NEAR(hinted.startCut, recording.soundStart, tolerance);
      }
      if (!end.hinted) {
        EXPECT_NEAR(hinted.endPos, recording.soundEnd, tolerance);
      }
      if (!start.hinted && !end.hinted) continue;
    }
    ASSERT_TRUE(!digital || (start.hinted && end.hinted)) << "no digital silence: both ends hint";

    for (const auto& [which, named] : {std::pair{"start", start}, std::pair{"end", end}}) {
      if (!named.hinted) continue;
      SCOPED_TRACE(std::string("the ") + which + "'s level " +
                   std::to_string(kSilenceDbTable[named.level]) + " dB");
      TrimSettings analog = RmsSettings(f.scan);
      analog.silenceIsDigital = false;
      analog.silenceLevel = named.level;
      const TrimPlan run = Preview(path, analog);
      if (std::string(which) == "start") {
        EXPECT_EQ(run.startCut, named.frames) << "the hint's amount is the run's";
        EXPECT_NEAR(run.startCut, recording.soundStart, tolerance);
      } else {
        EXPECT_EQ(run.EndCut(), named.frames) << "the hint's amount is the run's";
        EXPECT_NEAR(run.endPos, recording.soundEnd, tolerance);
      }
    }
  }
}

test::FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels) {
  test::FormatLayout layout;
  layout.kind = kind;
  layout.bytesPerSample = bytes;
  layout.channels = channels;
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, FloorHintOnRecordings,
    testing::Values(
        Fixture{.name = "RecordSide16BitStereo", .layout = Layout(kS, 2, 2), .noiseDb = -65},
        Fixture{.name = "RecordSideWithClicks16BitStereo",
                .layout = Layout(kS, 2, 2),
                .noiseDb = -65,
                .clicks = true},
        Fixture{.name = "RecordSideWithClicks24BitStereo",
                .layout = Layout(kS, 3, 2),
                .noiseDb = -58,
                .clicks = true},
        // Frames of 3 bytes: the start cut is an even number of frames, the hint's amount too.
        Fixture{.name = "RecordSideWithClicks24BitMono",
                .layout = Layout(kS, 3, 1),
                .noiseDb = -60,
                .clicks = true},
        Fixture{.name = "RecordSideWithClicksFloatMono",
                .layout = Layout(kF, 4, 1),
                .noiseDb = -50,
                .clicks = true},
        Fixture{.name = "TapeHiss16BitMono",
                .layout = Layout(kS, 2, 1),
                .noiseDb = -55,
                .lead = 2.0,
                .tail = 3.0,
                .scan = 6},
        Fixture{.name = "TapeHiss24BitSixChannels",
                .layout = Layout(kS, 3, 6),
                .noiseDb = -70,
                .clicks = true,
                .lead = 2.0,
                .tail = 8.5},
        Fixture{.name = "RoomToneFloatStereo",
                .layout = Layout(kF, 4, 2),
                .noiseDb = -63,
                .lead = 3.2,
                .tail = 6.8},
        Fixture{.name = "RoomToneFloatSixChannels",
                .layout = Layout(kF, 4, 6),
                .noiseDb = -75,
                .lead = 3.0,
                .tail = 7.0},
        Fixture{.name = "RoomTone16BitSixChannelsWithClicks",
                .layout = Layout(kS, 2, 6),
                .noiseDb = -52,
                .clicks = true,
                .lead = 3.0,
                .tail = 7.0}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// The line of a record side at -65 dB (RMS detection): its floor, its peaks, the level the
// detection needs (6 dB over the floor's RMS as a level compares it, -65 + 3 + 6 = -56: the list's
// -54) and what that removes.
TEST(FloorHintLine, NamesTheFloorTheLevelAndTheAmount) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimJob job(host);
  Fixture f{.name = "", .layout = Layout(kS, 2, 2), .noiseDb = -65};
  const test::Recording recording = test::AnalogRecording(SpecOf(f));
  const std::string path = dir.Write("side.wav", FileBytes(f.layout, recording.audio));
  ASSERT_TRUE(job.PreviewFile(path, RmsSettings()));
  const FloorHint start = job.Plan().floorHint.start;
  const FloorHint end = job.Plan().floorHint.end;
  EXPECT_EQ(kSilenceDbTable[start.levelIndex], -54);
  EXPECT_EQ(kSilenceDbTable[end.levelIndex], -54);
  // The quietest 50 ms of noise of -65 dB RMS: within a few tenths of it; its peaks 8 to 14 dB
  // higher.
  EXPECT_NEAR(start.rmsDb, -65.0, 0.5);
  EXPECT_GT(start.peakDb, -65.0 + 8);
  EXPECT_LT(start.peakDb, -65.0 + 14);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "The start has a noise floor of about %.1f dB (peaks %.1f dB): analog silence "
                "below -54 dB would remove %.2fs (%d samples).",
                start.rmsDb, start.peakDb, start.frames / 44100.0, start.frames);
  const std::vector<std::string>& details = host.entries.back().details;
  EXPECT_NE(std::find(details.begin(), details.end(), expected), details.end()) << expected;
  std::snprintf(expected, sizeof expected,
                "The end has a noise floor of about %.1f dB (peaks %.1f dB): analog silence below "
                "-54 dB would remove %.2fs (%d samples).",
                end.rmsDb, end.peakDb, end.frames / 44100.0, end.frames);
  EXPECT_NE(std::find(details.begin(), details.end(), expected), details.end()) << expected;
  EXPECT_EQ(job.Plan().ditherHint, DitherHint{}) << "one hint an end";
}

// When the hint is given, and when not.
TEST(FloorHintWhen, OnlyWhereTheLevelInForceLiesBelowTheNoise) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimJob job(host);
  const struct {
    const char* name;
    double noiseDb;
    bool digital;
    int32_t level;
    bool zeroLead;  // digital silence before the noise
    bool floorHint;
  } cases[] = {
      {"noise above the level, digital silence in force", -65, true, 5, false, true},
      {"noise above the level, analog silence in force", -65, false, 5, false, true},
      // -66 dB lies 9 dB over noise of -75: the level in force works (the dither hint says so
      // with digital silence in force; analog silence just cuts).
      {"noise below the level, digital", -75, true, 6, false, false},
      {"noise below the level, analog", -75, false, 6, false, false},
      // Digital silence at the edge: the search found it.
      {"digital silence first", -65, true, 5, true, false},
      // Noise of -27 dB: no level of the list (-30 at most) lies 6 dB above it.
      {"no level works", -27, false, 5, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f{.name = "", .layout = Layout(kS, 2, 2), .noiseDb = c.noiseDb};
    test::Recording recording = test::AnalogRecording(SpecOf(f));
    if (c.zeroLead) std::fill_n(recording.audio.begin(), 4 * 44100, uint8_t{0});
    const std::string path = dir.Write("side.wav", FileBytes(f.layout, recording.audio));
    TrimSettings settings = RmsSettings();
    settings.silenceIsDigital = c.digital;
    settings.silenceLevel = c.level;
    ASSERT_TRUE(job.PreviewFile(path, settings));
    EXPECT_EQ(job.Plan().floorHint.start.frames > 0, c.floorHint);
  }
}

// Frame by frame the level must lie above the noise's loudest frames: 3 dB over the loudest frame
// of the quietest stretch. Noise of -65 dB RMS has stereo frames of up to about -53 dB there: the
// list's -48 dB, which trims the clean side to where its sound begins.
TEST(FloorHintFrameByFrame, NamesALevelAboveTheNoisesPeaks) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimJob job(host);
  Fixture f{.name = "", .layout = Layout(kS, 2, 2), .noiseDb = -65};
  const test::Recording recording = test::AnalogRecording(SpecOf(f));
  const std::string path = dir.Write("side.wav", FileBytes(f.layout, recording.audio));
  TrimSettings settings;
  ASSERT_TRUE(job.PreviewFile(path, settings));
  const FloorHint start = job.Plan().floorHint.start;
  ASSERT_GT(start.frames, 0);
  EXPECT_EQ(kSilenceDbTable[start.levelIndex], -48);
  settings.silenceIsDigital = false;
  settings.silenceLevel = start.levelIndex;
  ASSERT_TRUE(job.PreviewFile(path, settings));
  EXPECT_EQ(job.Plan().startCut, start.frames);
  EXPECT_NEAR(job.Plan().startCut, recording.soundStart, 882);
}

// Frames of 3 bytes move the data start by whole pairs of frames: a sound that begins at an odd
// frame is cut one frame early, and the hint says so.
TEST(FloorHintOddFrames, TheAmountIsAnEvenNumberOfFrames) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimJob job(host);
  const test::FormatLayout layout = Layout(kS, 3, 1);
  constexpr int64_t kSoundStart = 100001;
  constexpr int64_t kFrames = 20 * 44100 + 2;
  std::vector<uint8_t> audio;
  for (int64_t i = 0; i < kFrames; ++i) {
    const bool sound = i >= kSoundStart && i < kFrames - 100001;
    // Noise of -52.4 dB (samples of 20000 either way), a tone of -6.4 dB.
    test::PutSample(audio, layout, (i % 2 == 0 ? 1 : -1) * (sound ? 4000000.0 : 20000.0));
  }
  const std::string path = dir.Write("odd.wav", FileBytes(layout, audio));
  ASSERT_TRUE(job.PreviewFile(path, RmsSettings()));
  const FloorHint start = job.Plan().floorHint.start;
  EXPECT_EQ(start.frames, kSoundStart - 1);
  EXPECT_EQ(job.Plan().floorHint.end.frames, 100001) << "the end is cut where it lies";
  TrimSettings analog = RmsSettings();
  analog.silenceIsDigital = false;
  analog.silenceLevel = start.levelIndex;
  ASSERT_TRUE(job.PreviewFile(path, analog));
  EXPECT_EQ(job.Plan().startCut, kSoundStart - 1);
}

TEST(FloorHintLevels, TheLowestLevelAtOrAboveTheBound) {
  using floor_hint_detail::LowestLevelAtOrAbove;
  EXPECT_EQ(LowestLevelAtOrAbove(-200.0), 10);  // -90
  EXPECT_EQ(LowestLevelAtOrAbove(-90.0), 10);
  EXPECT_EQ(LowestLevelAtOrAbove(-89.99), 9);  // -84
  EXPECT_EQ(LowestLevelAtOrAbove(-56.0), 4);   // -54
  EXPECT_EQ(LowestLevelAtOrAbove(-54.0), 4);
  EXPECT_EQ(LowestLevelAtOrAbove(-30.0), 0);
  EXPECT_EQ(LowestLevelAtOrAbove(-29.99), -1);
}

}  // namespace
}  // namespace quorvel
