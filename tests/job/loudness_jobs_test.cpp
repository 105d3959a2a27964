// SPDX-License-Identifier: MIT
// Whole jobs in the loudness mode: the result reads the target (or what the true-peak ceiling
// allows, as its entry says) when measured again, with its true peak at or under the ceiling; a
// second run finds nothing to do; what is measured is the audio the file keeps; silence is left
// alone; a version-2 bext gets the loudness of the result.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/loudness_signals.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FormatLayout;
using test::Signal;

constexpr uint32_t kRate = 48000;
constexpr int64_t kFrames = 4 * kRate;

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels) {
  return {kind, bytes, channels, kRate, channels > 2, false};
}

LoudnessReading Measure(const std::string& path, bool ranges = false) {
  LoudnessPassOptions options;
  options.ranges = ranges;
  return test::MeasureBytes(test::ReadFileBytes(path), options);
}

// Quiet noise with a click of `click` of full scale every 0.1 s: its peaks stand far above its
// loudness, which the noise makes.
Signal Clicks(double quiet, double click) {
  const Signal bed = test::LowNoise(quiet, 5, kRate);
  return [=](int64_t i, int32_t c) { return bed(i, c) + (i % (kRate / 10) == 0 ? click : 0.0); };
}

struct LoudnessCase {
  std::string name;
  FormatLayout layout;
  Signal signal;
  int32_t target;
  int32_t ceilingTenths;
  bool ceilingLimited;  // the ceiling keeps the gain from reaching the target
};

void PrintTo(const LoudnessCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<LoudnessCase> Cases() {
  const SampleKind s = SampleKind::kSignedInt;
  const SampleKind f = SampleKind::kFloat;
  return {
      {.name = "QuietS16StereoUp",
       .layout = Layout(s, 2, 2),
       .signal = test::LowNoise(0.02, 1, kRate),
       .target = -16,
       .ceilingTenths = -10,
       .ceilingLimited = false},
      {.name = "OverFullScaleF32StereoDown",
       .layout = Layout(f, 4, 2),
       .signal = test::LowNoise(2.0, 2, kRate),
       .target = -23,
       .ceilingTenths = -10,
       .ceilingLimited = false},
      {.name = "BurstS24MonoHeldByTheCeiling",
       .layout = Layout(s, 3, 1),
       .signal = Clicks(0.03, 0.2),
       .target = -16,
       .ceilingTenths = -10,
       .ceilingLimited = true},
      {.name = "BurstF64StereoHeldByALowCeiling",
       .layout = Layout(f, 8, 2),
       .signal = Clicks(0.03, 0.3),
       .target = -14,
       .ceilingTenths = -30,
       .ceilingLimited = true},
      {.name = "QuietS16FivePointOneUp",
       .layout = Layout(s, 2, 6),
       .signal = test::LowNoise(0.03, 3, kRate),
       .target = -24,
       .ceilingTenths = -1,
       .ceilingLimited = false},
  };
}

class LoudnessJobs : public testing::TestWithParam<LoudnessCase> {};

TEST_P(LoudnessJobs, TheResultReadsTheTargetUnderTheCeilingAndASecondRunDoesNothing) {
  const LoudnessCase& c = GetParam();
  test::TempDir dir;
  const std::string path =
      dir.Write("in.wav", test::FileBytes(c.layout, test::AudioOf(c.layout, kFrames, c.signal)));
  const LoudnessReading before = Measure(path);
  const double ceiling = c.ceilingTenths / 10.0;
  // The rule: target - loudness, or what keeps the true peak at the ceiling.
  const double wanted = c.target - before.integratedLufs;
  const double allowed = ceiling - LevelDb(before.truePeak);
  ASSERT_EQ(allowed < wanted, c.ceilingLimited) << "the fixture's loudness and true peak";

  test::RecordingHost host;
  TrimJob job(host);
  const TrimSettings settings = test::LoudnessSettings(c.target, c.ceilingTenths);
  const test::JobOutcome outcome = test::RunJob(job, path, settings);
  ASSERT_TRUE(outcome.accepted);
  ASSERT_EQ(host.results.size(), 1u);
  EXPECT_EQ(host.results[0].outcome, FileOutcome::kCleaned);
  const TrimPlan& plan = outcome.plan;
  EXPECT_TRUE(plan.normalization.due);
  EXPECT_NEAR(plan.gainDb, std::min(wanted, allowed), 0.01);
  EXPECT_EQ(plan.loudness.ceilingLimited, c.ceilingLimited);

  const LoudnessReading after = Measure(path);
  if (c.ceilingLimited) {
    EXPECT_LT(after.integratedLufs, c.target - 0.5);
    EXPECT_GE(LevelDb(after.truePeak), ceiling - 0.1);
  } else {
    EXPECT_NEAR(after.integratedLufs, c.target, 0.1);
  }
  EXPECT_LE(LevelDb(after.truePeak), ceiling);
  // The entry's values after are what the result reads.
  EXPECT_NEAR(plan.loudness.lufsAfter, after.integratedLufs, 0.05);
  EXPECT_NEAR(plan.loudness.truePeakAfter, LevelDb(after.truePeak), 0.05);

  const Bytes once = test::ReadFileBytes(path);
  test::RecordingHost again;
  TrimJob second(again);
  test::RunJob(second, path, settings);
  ASSERT_EQ(again.results.size(), 1u);
  EXPECT_EQ(again.results[0].outcome, FileOutcome::kNothingToDo);
  EXPECT_EQ(test::ReadFileBytes(path), once);
}

INSTANTIATE_TEST_SUITE_P(Formats, LoudnessJobs, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LoudnessCase>& param) {
                           return param.param.name;
                         });

// The text of the file's REPLAYGAIN_TRACK_PEAK field, as the tag that a run adds holds it.
std::string TrackPeakText(const Bytes& file) {
  const std::string bytes(file.begin(), file.end());
  const std::string name = std::string("REPLAYGAIN_TRACK_PEAK") + '\0';
  const size_t at = bytes.find(name);
  if (at == std::string::npos) return {};
  const size_t start = at + name.size();
  return bytes.substr(start, bytes.find_first_not_of("0123456789.", start) - start);
}

// The ReplayGain tags of a loudness normalization hold the true peak the gain is to leave.
// Measured again on the result, where the scaling rounded every sample, it may lie a step or two
// of the samples off (1/128 for 8 bits): a second run keeps the peak as it stands (and at 16 bits
// writes nothing at all).
TEST(LoudnessJob, ASecondRunKeepsTheReplayGainPeakOfTheFirst) {
  for (const int32_t bytes : {1, 2}) {
    SCOPED_TRACE(std::to_string(8 * bytes) + " bits");
    const FormatLayout layout =
        Layout(bytes == 1 ? SampleKind::kUnsignedInt : SampleKind::kSignedInt, bytes, 2);
    test::TempDir dir;
    const std::string path = dir.Write(
        "in.wav", test::FileBytes(layout, test::AudioOf(layout, kFrames, test::Noise(0.1, 7))));
    TrimSettings settings = test::LoudnessSettings(-16, -10);
    settings.keepMetadata = true;
    settings.writeReplayGain = true;
    test::RecordingHost host;
    TrimJob job(host);
    const test::JobOutcome first = test::RunJob(job, path, settings);
    ASSERT_TRUE(first.accepted);
    ASSERT_TRUE(first.plan.normalization.due);
    const Bytes once = test::ReadFileBytes(path);
    ASSERT_NE(TrackPeakText(once), "");
    const test::JobOutcome second = test::RunJob(job, path, settings);
    ASSERT_TRUE(second.accepted);
    EXPECT_FALSE(second.plan.normalization.due);
    EXPECT_EQ(TrackPeakText(test::ReadFileBytes(path)), TrackPeakText(once));
    if (bytes == 2) {
      EXPECT_EQ(test::ReadFileBytes(path), once);
    }
  }
}

TEST(LoudnessJob, TheEntryTellsWhatTheCeilingAllowed) {
  test::TempDir dir;
  const FormatLayout layout = Layout(SampleKind::kSignedInt, 2, 2);
  const std::string path = dir.Write(
      "in.wav", test::FileBytes(layout, test::AudioOf(layout, kFrames, Clicks(0.03, 0.2))));
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, test::LoudnessSettings(-16, -10));
  ASSERT_TRUE(outcome.plan.loudness.ceilingLimited);
  ASSERT_EQ(host.entries.size(), 1u);
  const std::vector<std::string>& lines = host.entries[0].details;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("WAV has been normalized (volume changed by +", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Loudness -", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" dBTP before, "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("after, for the target of -16 LUFS (podcasts, stereo)."),
            std::string::npos)
      << lines[1];
  EXPECT_EQ(lines[2].rfind("Reached -", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find(" LUFS: the true-peak ceiling of -1.0 dBTP allows no more."),
            std::string::npos)
      << lines[2];
}

// Silence has no loudness: nothing passes the gates, so nothing is scaled and the entry says why.
TEST(LoudnessJob, SilenceIsLeftAlone) {
  test::TempDir dir;
  const FormatLayout layout = Layout(SampleKind::kSignedInt, 2, 2);
  const Bytes bytes = test::FileBytes(layout, test::AudioOf(layout, kFrames, test::Silence()));
  const std::string path = dir.Write("in.wav", bytes);
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, test::LoudnessSettings(-16, -10));
  EXPECT_FALSE(outcome.plan.normalization.due);
  EXPECT_TRUE(outcome.plan.loudness.measured);
  EXPECT_FALSE(outcome.plan.loudness.measurable);
  EXPECT_EQ(host.results.at(0).outcome, FileOutcome::kNothingToDo);
  EXPECT_EQ(host.entries.at(0).details,
            std::vector<std::string>{"Not normalized: nothing of the audio reaches the loudness "
                                     "gates (silence, or less than 0.4 s of sound)."});
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
}

// The remnant of the neighbouring track at each end is cut before the loudness is measured: the
// result reads the target, which a measurement with the loud remnants in it would miss by
// several LU.
TEST(LoudnessJob, MeasuresTheAudioTheFileKeeps) {
  test::TempDir dir;
  const FormatLayout layout{SampleKind::kSignedInt, 2, 2, 44100, false, false};
  const Signal remnant = test::LowNoise(0.5, 8, 44100);
  const Signal music = test::LowNoise(0.02, 9, 44100);
  const int64_t remnantEnd = 13230;               // 0.3 s
  const int64_t musicStart = remnantEnd + 22050;  // after 0.5 s of silence
  const int64_t musicEnd = musicStart + 22 * 44100;
  const int64_t frames = musicEnd + 22050 + 13230;
  const Signal signal = [=](int64_t i, int32_t c) {
    if (i < remnantEnd || i >= musicEnd + 22050) return remnant(i, c);
    if (i >= musicStart && i < musicEnd) return music(i, c);
    return 0.0;
  };
  const std::string path =
      dir.Write("in.wav", test::FileBytes(layout, test::AudioOf(layout, frames, signal)));
  const std::string alone = dir.Write(
      "alone.wav", test::FileBytes(layout, test::AudioOf(layout, musicEnd - musicStart, music)));
  ASSERT_GT(Measure(path).integratedLufs, Measure(alone).integratedLufs + 3)
      << "the remnants would count for much";
  TrimSettings settings = test::LoudnessSettings(-16, -10);
  settings.trimBegin = true;
  settings.trimEnd = true;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, settings);
  EXPECT_EQ(outcome.plan.startCut, musicStart);
  EXPECT_EQ(outcome.plan.endPos, musicEnd);
  EXPECT_NEAR(Measure(path).integratedLufs, -16.0, 0.1);
}

// A preview measures and says what a run would reach; nothing is written.
TEST(LoudnessJob, APreviewSaysWhatARunWouldReach) {
  test::TempDir dir;
  const FormatLayout layout = Layout(SampleKind::kSignedInt, 2, 2);
  const Bytes bytes =
      test::FileBytes(layout, test::AudioOf(layout, kFrames, test::LowNoise(0.02, 1, kRate)));
  const std::string path = dir.Write("in.wav", bytes);
  test::RecordingHost host;
  TrimJob job(host);
  job.PreviewFile(path, test::LoudnessSettings(-16, -10));
  ASSERT_EQ(host.entries.size(), 1u);
  const std::vector<std::string>& lines = host.entries[0].details;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("WAV would be normalized (volume would change by +", 0), 0u);
  EXPECT_NE(lines[1].find(" dBTP now, -16.0 LUFS and "), std::string::npos) << lines[1];
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
}

// ---- The loudness of a version-2 bext ----

void Put32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The file with a chunk inserted before its data chunk (the RIFF size grown to hold it).
Bytes WithChunkBeforeData(Bytes file, const char* id, const Bytes& payload) {
  size_t at = 12;
  while (std::memcmp(file.data() + at, "data", 4) != 0) {
    const uint32_t size =
        file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | file[at + 7] << 24;
    at += 8 + size + size % 2;
  }
  Bytes chunk(id, id + 4);
  chunk.resize(8);
  Put32(chunk, 4, static_cast<uint32_t>(payload.size()));
  chunk.insert(chunk.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) chunk.push_back(0);
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  const uint32_t riff = file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24;
  Put32(file, 4, riff + static_cast<uint32_t>(chunk.size()));
  return file;
}

// A version-2 bext of 602 bytes whose loudness fields say "not known".
Bytes BextV2() {
  Bytes bext(602, 0);
  bext[346] = 2;
  for (size_t field = 0; field < 5; ++field) {
    bext[412 + 2 * field] = 0xFF;
    bext[413 + 2 * field] = 0x7F;
  }
  return bext;
}

int16_t BextField(const Bytes& file, size_t field) {
  const uint8_t* at = nullptr;
  for (size_t i = 12; i + 8 < file.size(); ++i) {
    if (std::memcmp(file.data() + i, "bext", 4) == 0) {
      at = file.data() + i + 8 + 412 + 2 * field;
      break;
    }
  }
  return at == nullptr ? 0 : static_cast<int16_t>(at[0] | at[1] << 8);
}

TEST(LoudnessJob, AVersionTwoBextGetsTheLoudnessOfTheResult) {
  test::TempDir dir;
  const FormatLayout layout = Layout(SampleKind::kSignedInt, 2, 2);
  const Bytes audio = test::AudioOf(layout, kFrames, test::LowNoise(0.02, 4, kRate));
  const std::string path =
      dir.Write("in.wav", WithChunkBeforeData(test::FileBytes(layout, audio), "bext", BextV2()));
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, test::LoudnessSettings(-16, -10));
  ASSERT_TRUE(outcome.plan.normalization.due);
  EXPECT_TRUE(outcome.plan.metadata.moves.loudnessWritten);
  const Bytes result = test::ReadFileBytes(path);
  const LoudnessReading after = Measure(path, true);
  // EBU Tech 3285: round(100 x value) of the integrated loudness, the loudness range, the highest
  // true peak, momentary and short-term loudness. The values written are the measured ones moved
  // by the gain; measured again on the result, they agree to a hundredth or two.
  const double expected[5] = {after.integratedLufs, after.loudnessRange, LevelDb(after.truePeak),
                              after.maxMomentaryLufs, after.maxShortTermLufs};
  for (size_t field = 0; field < 5; ++field) {
    SCOPED_TRACE(field);
    EXPECT_NEAR(BextField(result, field), std::round(100 * expected[field]), 2);
  }
  EXPECT_NE(host.entries.at(0).details.back().find("the loudness set to the new level's"),
            std::string::npos)
      << host.entries[0].details.back();
}

// An album's first pass measures its files one after the other with one job. A file too large to
// be read into memory whole is searched from its own audio, not from the image of the smaller
// file measured before it: here the one before starts with 2 s of digital silence, this one with
// its loudest 2 s, which the kept audio holds.
TEST(AlbumMeasure, EachFileIsSearchedInItsOwnAudio) {
  const FormatLayout layout = Layout(SampleKind::kSignedInt, 4, 2);
  const Signal quiet = test::Sine(-30, 997, kRate, {0, 1});
  const Signal loud = test::Sine(-6, 997, kRate, {0, 1});
  // 17 MiB of audio: more than one buffer holds.
  constexpr int64_t kLargeFrames = (int64_t{17} << 20) / 8;
  test::TempDir dir;
  const std::string small = dir.Write(
      "small.wav",
      test::FileBytes(layout, test::AudioOf(layout, 10 * kRate,
                                            test::Then(test::Silence(), 2 * kRate, quiet))));
  const std::string large = dir.Write(
      "large.wav", test::FileBytes(layout, test::AudioOf(layout, kLargeFrames,
                                                         test::Then(loud, 2 * kRate, quiet))));
  TrimSettings s;
  s.trimBegin = true;
  s.trimBeginLengthScan = 5;
  s.trimEnd = false;
  s.compactFile = true;  // the small file is read into memory whole
  s.writeReplayGain = true;
  test::RecordingHost host;
  TrimJob job(host);
  const AlbumMember first = job.MeasureForAlbum(small, s);
  ASSERT_TRUE(first.measured);
  const AlbumMember second = job.MeasureForAlbum(large, s);
  ASSERT_TRUE(second.measured);
  ASSERT_TRUE(second.loudness);
  // Nothing to trim: the kept audio's highest sample is the loud sine's crest, -6 dB of 2^31.
  EXPECT_NEAR(static_cast<double>(second.loudness->range.high), std::ldexp(0.501, 31),
              std::ldexp(0.01, 31));
}

}  // namespace
}  // namespace quorvel
