// SPDX-License-Identifier: MIT
// Every time the job states or reads in seconds counts in the file's own sample rate: the
// durations of its entry, the scan windows, the minimum length, the zero runs and the end
// silence. CD sectors stay 588 frames.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/frame_pattern.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

struct RateRun {
  test::JobOutcome outcome;
  std::string entry;
  std::vector<uint8_t> after;
  int yields = 0;
  int pictures = 0;
};

RateRun RunAtRate(uint32_t rate, const std::vector<StereoFrame>& frames,
                  const TrimSettings& settings, bool wantsPictures = false) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.sampleRate = rate;
  wav.frames = frames;
  const std::string path = dir.Write("song.wav", wav.Bytes());
  test::RecordingHost host;
  host.wantsPictures = wantsPictures;
  TrimJob job(host);
  RateRun run;
  run.outcome = test::RunJob(job, path, settings);
  run.entry = host.EntryText(0);
  run.after = test::ReadFileBytes(path);
  run.yields = host.yields;
  run.pictures = static_cast<int>(host.pictureEntries.size());
  return run;
}

TEST(SampleRate, DurationsOfTheEntryAt48kHz) {
  const RateRun run = RunAtRate(48000, Pattern({{48000, kZero}, {200000, kTone}, {24000, kZero}}),
                                test::ShortWindowSettings());
  EXPECT_EQ(run.entry,
            "song.wav - Done.\n"
            "  1.00s (48000 samples) has been removed from the beginning.\n"
            "  0.50s (24000 samples) has been removed from the end.\n"
            "  WAV has been truncated (93.8Kb recovered).\n");
}

// A 2-second window is 96 000 frames at 48 kHz: 90 000 leading zero frames lie inside it (at
// 44 100 frames per second the window would hold nothing else).
TEST(SampleRate, ScanWindowsAt48kHz) {
  const RateRun run = RunAtRate(48000, Pattern({{90000, kZero}, {200000, kTone}, {95000, kZero}}),
                                test::ShortWindowSettings());
  ASSERT_TRUE(run.outcome.accepted);
  EXPECT_EQ(run.outcome.plan.startCut, 90000);
  EXPECT_EQ(run.outcome.plan.endPos, 290000);
  EXPECT_EQ(run.entry.find("exceeds the scan length"), std::string::npos) << run.entry;
}

TEST(SampleRate, MinimumLengthAt48kHz) {
  const RateRun shortFile =
      RunAtRate(48000, Pattern({{191999, kTone}}), test::ShortWindowSettings());
  EXPECT_FALSE(shortFile.outcome.accepted);
  EXPECT_EQ(shortFile.entry,
            "song.wav - File too small to be processed (4.00s) !\n  The file is 4.00s long; the "
            "scan windows of Options (2s at the start and 2s at the end) need at least 4.00s: "
            "choose shorter scan windows in Options, or trim one end only.\n");
  const RateRun longEnough =
      RunAtRate(48000, Pattern({{192000, kTone}}), test::ShortWindowSettings());
  EXPECT_TRUE(longEnough.outcome.accepted);
  const RateRun lowRate = RunAtRate(22050, Pattern({{88199, kTone}}), test::ShortWindowSettings());
  EXPECT_EQ(lowRate.entry.substr(0, lowRate.entry.find('\n') + 1),
            "song.wav - File too small to be processed (4.00s) !\n");
}

// 2 ms is 96 frames at 48 kHz: a run of 95 zero frames is no silence, one of 96 is.
TEST(SampleRate, ZeroRunsAt48kHz) {
  for (const size_t run : {95u, 96u}) {
    SCOPED_TRACE(run);
    const RateRun result = RunAtRate(48000, Pattern({{1000, kTone}, {run, kZero}, {300000, kTone}}),
                                     test::ShortWindowSettings());
    ASSERT_TRUE(result.outcome.accepted);
    EXPECT_EQ(result.outcome.plan.startCut, run == 96 ? static_cast<int32_t>(1000 + run) : 0);
  }
}

// End silence in tenths of a second at the file's rate; sectors of 588 frames whatever the rate.
TEST(SampleRate, EndSilenceAndSectorsAt48kHz) {
  TrimSettings s = test::ShortWindowSettings();
  s.endSilenceLength = 10;
  const RateRun silence = RunAtRate(48000, Pattern({{200000, kTone}}), s);
  EXPECT_EQ(silence.outcome.plan.padFrames, 48000);
  EXPECT_NE(silence.entry.find("WAV size has been increased (48000 zero-samples added)."),
            std::string::npos);
  s.track2352 = true;
  s.endSilenceLength = 1;
  const RateRun sectors = RunAtRate(48000, Pattern({{200000, kTone}}), s);
  EXPECT_EQ(sectors.outcome.plan.padFrames, 4800 + 588 - (200000 + 4800) % 588);
  EXPECT_EQ((200000 + sectors.outcome.plan.padFrames) % 588, 0);
}

// A header that claims so high a rate that its end silence alone would make a file larger than
// a WAV file can be: refused before anything is written.
TEST(SampleRate, EndSilenceBeyondTheLargestWavFileIsRefused) {
  TrimSettings s = test::ShortWindowSettings();
  s.trimBegin = false;
  s.trimEnd = false;
  s.endSilenceLength = 20;  // 2e9 frames, 8 GB: past the 4 GiB of a RIFF file
  test::TempDir dir;
  test::WavBuilder wav;
  wav.sampleRate = 1000000000;
  wav.frames = Pattern({{1000, kTone}});
  const std::vector<uint8_t> original = wav.Bytes();
  const std::string path = dir.Write("song.wav", original);
  test::RecordingHost host;
  TrimJob job(host);
  EXPECT_FALSE(job.AnalyzeFile(path, s));
  EXPECT_EQ(
      host.EntryText(0),
      "song.wav - Unsuported WAV file!\n  With the end silence and the padding of Options the "
      "file would grow past what a RIFF WAV file can hold (4 GiB): turn them off for this "
      "file, or split it.\n");
  EXPECT_FALSE(job.Busy());
  EXPECT_TRUE(test::ReadFileBytes(path) == original);
  s.endSilenceLength = 2;  // 2e8 frames, 800 MB: fits, and is planned (previewed, not written)
  EXPECT_TRUE(job.PreviewFile(path, s));
  EXPECT_EQ(job.Plan().padFrames, 200000000);
  EXPECT_TRUE(test::ReadFileBytes(path) == original);
}

// A rate whose 2-second window is longer than the largest scan buffer: the window is searched a
// piece at a time and the cuts land as they would in memory, with the usual 64 progress steps.
TEST(SampleRate, WindowsLongerThanTheScanBuffer) {
  constexpr uint32_t kRate = 2100000;  // 2 s = 4 200 000 frames, more than 4 Mi frames
  const RateRun run = RunAtRate(kRate, Pattern({{5000, kZero}, {8400000, kTone}, {3000, kZero}}),
                                test::ShortWindowSettings(), true);
  ASSERT_TRUE(run.outcome.accepted) << run.entry;
  EXPECT_EQ(run.outcome.plan.startCut, 5000);   // a run of at least 4 200 frames (2 ms)
  EXPECT_EQ(run.outcome.plan.endPos, 8405000);  // edge zeros go even below the run length
  EXPECT_EQ(run.entry.substr(0, run.entry.find('\n')), "song.wav - Done.");
  EXPECT_EQ(run.yields, 64);
  EXPECT_EQ(run.pictures, 1);
}

}  // namespace
}  // namespace quorvel
