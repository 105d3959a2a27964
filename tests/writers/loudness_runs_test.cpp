// SPDX-License-Identifier: MIT
// Loudness runs read by independent meters: files that sox writes (16-bit, 24-bit and float;
// mono, stereo and 5.1) normalized by loudness, then measured by ffmpeg's ebur128 filter and by
// loudgain: the target within 0.1 LU (or what the ceiling allowed, as the entry said) and a true
// peak at or under the ceiling + 0.1 dB. Album runs keep the differences between the files
// within 0.05 LU by ffmpeg's reading. ReplayGain tags that mutagen and loudgain read as the
// loudness and peak of the audio. A tool that is not installed skips its part.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "batch/parallel_batch.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "tool_loudness.h"
#include "tool_run.h"

namespace quorvel {
namespace {

using test::Installed;
using test::RunTool;

using Reading = test::ToolLoudness;

std::optional<Reading> FfmpegReads(const std::string& dir, const std::string& file) {
  const test::ToolRun run = RunTool(dir, test::FfmpegLoudnessCommand(file));
  if (run.status != 0) return std::nullopt;
  return test::FfmpegLoudnessIn(run.output);
}

std::optional<Reading> LoudgainReads(const std::string& dir, const std::string& file) {
  const test::ToolRun run = RunTool(dir, "loudgain " + file);
  if (run.status != 0) return std::nullopt;
  return test::LoudgainLoudnessIn(run.output);
}

struct Programme {
  const char* name;
  const char* sox;  // the output options and the effects: sox -n OPTIONS in.wav EFFECTS
  int32_t target;
  int32_t ceilingTenths;
};

void PrintTo(const Programme& programme, std::ostream* os) {
  *os << programme.name;
}

// Pink noise (the same on every run) with a slow swell: the spectrum of programme, and gates
// with something to do.
const Programme kProgrammes[] = {
    {"S16Stereo", "-r 44100 -b 16 -c 2 in.wav synth 12 pinknoise tremolo 0.3 60 vol 0.05", -16,
     -10},
    {"S24Mono", "-r 48000 -b 24 -c 1 in.wav synth 12 pinknoise tremolo 0.3 60 vol 0.5", -19, -10},
    {"F32Stereo", "-r 48000 -e floating-point -b 32 -c 2 in.wav synth 12 pinknoise vol 0.02", -23,
     -20},
    {"S24FivePointOne", "-r 48000 -b 24 -c 6 in.wav synth 12 pinknoise tremolo 0.3 40 vol 0.1", -24,
     -10},
    {"F32FivePointOne", "-r 48000 -e floating-point -b 32 -c 6 in.wav synth 12 pinknoise vol 0.3",
     -18, -10},
    // Pink noise with a deep swell that peaks at 0 dBFS reads about -12 LUFS: -14 LUFS under a
    // ceiling of -3 dBTP is out of reach.
    {"S16StereoHeldByTheCeiling",
     "-r 44100 -b 16 -c 2 in.wav synth 12 pinknoise tremolo 0.2 90 gain -n", -14, -30},
};

class LoudnessRuns : public testing::TestWithParam<Programme> {};

TEST_P(LoudnessRuns, IndependentMetersReadTheTargetUnderTheCeiling) {
  if (!Installed("sox")) GTEST_SKIP() << "sox is not installed";
  const Programme& programme = GetParam();
  test::TempDir dir;
  ASSERT_EQ(RunTool(dir.Path(), std::string("sox -R -n ") + programme.sox).status, 0);
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(
      job, dir.File("in.wav"), test::LoudnessSettings(programme.target, programme.ceilingTenths));
  ASSERT_TRUE(outcome.accepted);
  const LoudnessFacts& facts = outcome.plan.loudness;
  ASSERT_TRUE(outcome.plan.normalization.due);
  // Where the ceiling held the gain back, the entry said what it reached.
  const double expected = facts.ceilingLimited ? facts.lufsAfter : programme.target;
  EXPECT_EQ(facts.ceilingLimited, programme.ceilingTenths == -30);
  const double ceiling = programme.ceilingTenths / 10.0;
  bool measured = false;
  using Meter = std::optional<Reading> (*)(const std::string&, const std::string&);
  const std::pair<const char*, Meter> meters[] = {{"ffmpeg", FfmpegReads},
                                                  {"loudgain", LoudgainReads}};
  for (const auto& [meter, reads] : meters) {
    if (!Installed(meter)) continue;
    SCOPED_TRACE(meter);
    const std::optional<Reading> reading = reads(dir.Path(), "in.wav");
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->lufs, expected, 0.1);
    EXPECT_LE(reading->truePeak, ceiling + 0.1);
    measured = true;
  }
  if (!measured) GTEST_SKIP() << "neither ffmpeg nor loudgain is installed";
}

INSTANTIATE_TEST_SUITE_P(Programmes, LoudnessRuns, testing::ValuesIn(kProgrammes),
                         [](const testing::TestParamInfo<Programme>& param) {
                           return std::string(param.param.name);
                         });

TEST(AlbumLoudnessRuns, FfmpegReadsTheSameDifferencesBetweenTheFiles) {
  for (const char* tool : {"sox", "ffmpeg"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  test::TempDir dir;
  const char* levels[] = {"0.03", "0.08", "0.2"};
  std::vector<std::string> paths;
  std::vector<double> before;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "track" + std::to_string(i) + ".wav";
    ASSERT_EQ(RunTool(dir.Path(), "sox -R -n -r 44100 -b 16 -c 2 " + name +
                                      " synth 10 pinknoise tremolo 0.4 50 vol " + levels[i])
                  .status,
              0);
    paths.push_back(dir.File(name));
    before.push_back(FfmpegReads(dir.Path(), name).value().lufs);
  }
  TrimSettings settings = test::LoudnessSettings(-18, -10);
  settings.albumGain = true;
  test::RecordingHost host;
  size_t notProcessed = 0;
  ProcessFilesInParallel(paths, 3, host, settings, JobMode::kApply, notProcessed);
  ASSERT_EQ(host.results.size(), 3u);
  std::vector<double> after;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host.results[i].outcome, FileOutcome::kCleaned);
    after.push_back(FfmpegReads(dir.Path(), "track" + std::to_string(i) + ".wav").value().lufs);
  }
  for (int i = 1; i < 3; ++i) EXPECT_NEAR(after[i] - after[0], before[i] - before[0], 0.05);
}

// The tags written: mutagen reads them, the track gain is -18 LUFS less what loudgain measures
// of the audio, and loudgain's own scan of the tagged file gives the same gain; the track peak is
// the true peak that loudgain reads there, never below the largest sample.
TEST(ReplayGainTagRuns, MutagenAndLoudgainReadTheLoudnessOfTheAudio) {
  for (const char* tool : {"sox", "loudgain", "/usr/bin/python3"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (RunTool("/", "/usr/bin/python3 -c 'import mutagen'").status != 0) {
    GTEST_SKIP() << "python3-mutagen is not installed";
  }
  test::TempDir dir;
  ASSERT_EQ(
      RunTool(dir.Path(), "sox -R -n -r 44100 -b 16 -c 2 in.wav synth 12 pinknoise vol 0.1").status,
      0);
  TrimSettings settings = test::LoudnessSettings(-16, -10);
  settings.writeReplayGain = true;
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(test::RunJob(job, dir.File("in.wav"), settings).accepted);
  const test::ToolRun tags =
      RunTool(dir.Path(),
              "/usr/bin/python3 -c \"from mutagen.wave import WAVE; t = WAVE('in.wav').tags; "
              "print(t['TXXX:REPLAYGAIN_TRACK_GAIN'].text[0]); "
              "print(t['TXXX:REPLAYGAIN_TRACK_PEAK'].text[0])\"");
  ASSERT_EQ(tags.status, 0) << tags.output;
  double gain = 0.0;
  double peak = 0.0;
  ASSERT_EQ(std::sscanf(tags.output.c_str(), "%lf dB %lf", &gain, &peak), 2) << tags.output;
  const std::optional<Reading> reading = LoudgainReads(dir.Path(), "in.wav");
  ASSERT_TRUE(reading);
  EXPECT_NEAR(gain, -18.0 - reading->lufs, 0.05);
  EXPECT_NEAR(gain, -2.0, 0.05);  // the file was brought to -16 LUFS
  const test::ToolRun samples =
      RunTool(dir.Path(),
              "/usr/bin/python3 -c \"import wave, array; w = wave.open('in.wav'); "
              "a = array.array('h', w.readframes(w.getnframes())); "
              "print(max(abs(x) for x in a) / 32768)\"");
  const std::optional<double> truePeak =
      test::LastNumberAfter(RunTool(dir.Path(), "loudgain in.wav 2>&1").output, "Peak:");
  ASSERT_TRUE(truePeak);
  EXPECT_NEAR(peak, *truePeak, 0.0005);
  EXPECT_GE(peak, std::stod(samples.output) - 0.0000005);
}

// An album's tags: each file's album peak is the highest true peak of the album after its one
// gain, which loudgain reads of the files as an album after the run.
TEST(ReplayGainTagRuns, TheAlbumPeakIsTheHighestTruePeakOfTheAlbum) {
  for (const char* tool : {"sox", "loudgain", "/usr/bin/python3"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (RunTool("/", "/usr/bin/python3 -c 'import mutagen'").status != 0) {
    GTEST_SKIP() << "python3-mutagen is not installed";
  }
  test::TempDir dir;
  std::vector<std::string> paths;
  for (const char* level : {"0.05", "0.1", "0.2"}) {
    const std::string name = std::string("track") + level + ".wav";
    ASSERT_EQ(RunTool(dir.Path(),
                      "sox -R -n -r 44100 -b 16 -c 2 " + name + " synth 6 pinknoise vol " + level)
                  .status,
              0);
    paths.push_back(dir.File(name));
  }
  TrimSettings settings = test::LoudnessSettings(-16, -10);
  settings.writeReplayGain = true;
  settings.albumGain = true;
  test::RecordingHost host;
  size_t notProcessed = 0;
  ProcessFilesInParallel(paths, 1, host, settings, JobMode::kApply, notProcessed);
  ASSERT_EQ(host.results.size(), 3u);
  const test::ToolRun album = RunTool(dir.Path(), "loudgain -a track*.wav 2>&1");
  const std::optional<double> albumPeak = test::LastNumberAfter(album.output, "Peak:");
  ASSERT_TRUE(albumPeak) << album.output;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const test::ToolRun tag =
        RunTool(dir.Path(), "/usr/bin/python3 -c \"from mutagen.wave import WAVE; print(WAVE('" +
                                path + "').tags['TXXX:REPLAYGAIN_ALBUM_PEAK'].text[0])\"");
    ASSERT_EQ(tag.status, 0) << tag.output;
    EXPECT_NEAR(std::stod(tag.output), *albumPeak, 0.0005);
  }
}

}  // namespace
}  // namespace quorvel
