// SPDX-License-Identifier: MIT
// Album gain: one gain for the files of a run, from a first pass over all of them before the
// first is written. The loudness differences between the files stay (within 0.05 LU) while the
// album reads the target; several workers make the same files as one; a file the first pass
// refuses is left out and says so; a file changed between the passes is not written; in peak
// mode the loudest peak of the album reaches the level.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "batch/parallel_batch.h"
#include "engine/loudness_meter.h"
#include "engine/loudness_pass.h"
#include "engine/wav_file.h"
#include "support/format_wav.h"
#include "support/loudness_signals.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FormatLayout;

constexpr uint32_t kRate = 48000;
constexpr int64_t kFrames = 3 * kRate;
const FormatLayout kStereo{SampleKind::kSignedInt, 2, 2, kRate, false, false};

TrimSettings AlbumSettings() {
  TrimSettings s;
  s.trimBegin = false;
  s.trimEnd = false;
  s.normalize = true;
  s.normalizeMode = kNormalizeLoudness;
  s.loudnessTarget = -18;
  s.albumGain = true;
  return s;
}

// Three tracks about 6 LU apart.
std::vector<std::string> WriteTracks(test::TempDir& dir) {
  std::vector<std::string> paths;
  const double levels[] = {0.08, 0.04, 0.02};
  for (uint32_t i = 0; i < 3; ++i) {
    const Bytes audio = test::AudioOf(kStereo, kFrames, test::LowNoise(levels[i], 10 + i, kRate));
    paths.push_back(
        dir.Write("track" + std::to_string(i + 1) + ".wav", test::FileBytes(kStereo, audio)));
  }
  return paths;
}

LoudnessReading Measure(const std::string& path) {
  return test::MeasureBytes(test::ReadFileBytes(path), LoudnessPassOptions{});
}

std::vector<FileReport> RunAlbum(const std::vector<std::string>& paths, int workers,
                                 const TrimSettings& settings, test::RecordingHost& host) {
  size_t notProcessed = 0;
  ProcessFilesInParallel(paths, workers, host, settings, JobMode::kApply, notProcessed);
  EXPECT_EQ(notProcessed, 0u);
  return host.results;
}

TEST(AlbumRun, OneGainKeepsTheDifferencesBetweenTheFilesAndTheAlbumReadsTheTarget) {
  test::TempDir dir;
  const std::vector<std::string> paths = WriteTracks(dir);
  std::vector<double> before;
  for (const std::string& path : paths) before.push_back(Measure(path).integratedLufs);

  test::RecordingHost host;
  const std::vector<FileReport> results = RunAlbum(paths, 1, AlbumSettings(), host);
  ASSERT_EQ(results.size(), 3u);
  std::vector<double> after;
  for (const std::string& path : paths) after.push_back(Measure(path).integratedLufs);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(results[i].plan);
    const TrimPlan& plan = *results[i].plan;
    EXPECT_EQ(results[i].outcome, FileOutcome::kCleaned);
    EXPECT_TRUE(plan.album.member);
    EXPECT_EQ(plan.album.files, 3);
    EXPECT_EQ(plan.album.leftOut, 0);
    EXPECT_NEAR(plan.gainDb, results[0].plan->gainDb, 0.001);
    EXPECT_NEAR(after[i] - after[0], before[i] - before[0], 0.05);
  }
  // The album as one programme reads the target.
  std::vector<LoudnessMeter> meters;
  for (const std::string& path : paths) {
    WavFile wav;
    ASSERT_EQ(wav.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
    meters.push_back(MeasureLoudness(wav, LoudnessPassOptions{}));
    wav.CloseUnchanged();
  }
  std::vector<const LoudnessMeter*> album;
  for (const LoudnessMeter& meter : meters) album.push_back(&meter);
  EXPECT_NEAR(AlbumLoudness(album), -18.0, 0.1);
  EXPECT_NE(host.entries[0].details.back().find("Album of 3 files: loudness "), std::string::npos)
      << host.entries[0].details.back();

  // A second album run finds nothing to do.
  test::RecordingHost again;
  for (const FileReport& report : RunAlbum(paths, 1, AlbumSettings(), again)) {
    EXPECT_EQ(report.outcome, FileOutcome::kNothingToDo);
  }
}

TEST(AlbumRun, SeveralWorkersMakeTheSameFilesAndEntriesAsOne) {
  test::TempDir one;
  test::TempDir three;
  const std::vector<std::string> serial = WriteTracks(one);
  const std::vector<std::string> parallel = WriteTracks(three);
  test::RecordingHost serialHost;
  test::RecordingHost parallelHost;
  RunAlbum(serial, 1, AlbumSettings(), serialHost);
  RunAlbum(parallel, 3, AlbumSettings(), parallelHost);
  ASSERT_EQ(serialHost.entries.size(), parallelHost.entries.size());
  for (size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(test::ReadFileBytes(serial[i]), test::ReadFileBytes(parallel[i]));
    EXPECT_EQ(serialHost.entries[i].details, parallelHost.entries[i].details);
  }
}

TEST(AlbumRun, AFileTheFirstPassRefusesIsLeftOutAndTheOthersShareOneGain) {
  test::TempDir dir;
  std::vector<std::string> paths = WriteTracks(dir);
  const Bytes locked = test::ReadFileBytes(paths[1]);
  ASSERT_EQ(::chmod(paths[1].c_str(), 0444), 0);
  test::RecordingHost host;
  const std::vector<FileReport> results = RunAlbum(paths, 2, AlbumSettings(), host);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].outcome, FileOutcome::kRefused);
  EXPECT_EQ(results[1].refusal, RefusalCode::kReadOnly);
  EXPECT_TRUE(results[1].leftOutOfAlbum);
  EXPECT_EQ(host.entries[1].title, "track2.wav - Can't process read-only files!.");
  EXPECT_EQ(host.entries[1].details.back(),
            "Left out of the album: the other files share one gain without it, and nothing of it "
            "was written.");
  EXPECT_EQ(test::ReadFileBytes(paths[1]), locked);
  for (const size_t i : {size_t{0}, size_t{2}}) {
    ASSERT_TRUE(results[i].plan);
    EXPECT_EQ(results[i].plan->album.files, 2);
    EXPECT_EQ(results[i].plan->album.leftOut, 1);
    EXPECT_NE(host.entries[i].details.back().find("; 1 file left out."), std::string::npos)
        << host.entries[i].details.back();
  }
  EXPECT_NEAR(results[0].plan->gainDb, results[2].plan->gainDb, 0.001);
}

TEST(AlbumRun, AFileChangedBetweenThePassesIsNotWritten) {
  test::TempDir dir;
  const std::vector<std::string> paths = WriteTracks(dir);
  test::RecordingHost host;
  // The first pass yields after each file it measured; after the last, another program writes
  // to the second file.
  int yields = 0;
  host.onYield = [&] {
    if (++yields == 3) test::WriteFileBytes(paths[1], test::ReadFileBytes(paths[1]));
  };
  const Bytes changed = [&] {
    const std::vector<FileReport> results = RunAlbum(paths, 1, AlbumSettings(), host);
    EXPECT_EQ(results.at(1).refusal, RefusalCode::kChangedSinceAlbum);
    EXPECT_EQ(results.at(0).outcome, FileOutcome::kCleaned);
    return test::ReadFileBytes(paths[1]);
  }();
  EXPECT_EQ(host.entries.at(1).title,
            "track2.wav - File changed since the album was measured - not processed!");
  EXPECT_EQ(changed, test::FileBytes(kStereo, test::AudioOf(kStereo, kFrames,
                                                            test::LowNoise(0.04, 11, kRate))));
}

// Peak mode: the one gain that brings the loudest peak of all files to the level; the other
// file's peak moves by as much.
TEST(AlbumRun, InPeakModeTheLoudestPeakReachesTheLevel) {
  test::TempDir dir;
  const FormatLayout layout = kStereo;
  const std::string loud = dir.Write(
      "loud.wav",
      test::FileBytes(layout, test::AudioOf(layout, kFrames, test::Sine(-6, 997, kRate, {0, 1}))));
  const std::string quiet = dir.Write(
      "quiet.wav",
      test::FileBytes(layout, test::AudioOf(layout, kFrames, test::Sine(-12, 997, kRate, {0, 1}))));
  TrimSettings settings = AlbumSettings();
  settings.normalizeMode = kNormalizePeak;
  settings.normalizeLevel = 0;  // 0 dB
  const auto peakOf = [](const std::string& path) {
    WavFile wav;
    EXPECT_EQ(wav.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
    wav.MeasurePeak();
    const int64_t peak = wav.Peak();
    wav.CloseUnchanged();
    return peak;
  };
  // The largest gain that brings the loudest peak to full scale without passing it.
  const int64_t gain = 8192 * 32767 / peakOf(loud);
  test::RecordingHost host;
  const std::vector<FileReport> results = RunAlbum({loud, quiet}, 1, settings, host);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].plan->gainDb, results[1].plan->gainDb);
  EXPECT_NEAR(results[0].plan->gainDb, 20 * std::log10(gain / 8192.0), 1e-9);
  EXPECT_GE(peakOf(loud), 0.98 * 32767);
  EXPECT_NEAR(20 * std::log10(peakOf(quiet) / static_cast<double>(peakOf(loud))), -6.0, 0.01);
  EXPECT_NE(host.entries[0].details.at(1).find("highest peak -6.0 dBFS, one gain of +6.0dB"),
            std::string::npos)
      << host.entries[0].details.at(1);
}

}  // namespace
}  // namespace quorvel
