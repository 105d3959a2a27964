// SPDX-License-Identifier: MIT
// A peak normalization near full scale looks at the inter-sample peaks it makes: a sine at a
// quarter of the sample rate whose samples fall 45 degrees off its crests has its true peak
// 3.01 dB above its samples, so a normalization of its samples to 0 dB leaves +3.0 dBTP, which
// the entry says with the level that would not; the stretch of the highest samples is found
// wherever it lies; levels below -3 dB are not looked at.

#include "job/true_peak_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/peak_spots.h"
#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/loudness_signals.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
using test::FormatLayout;
using test::Signal;

constexpr uint32_t kRate = 48000;
constexpr int64_t kFrames = 6 * kRate;
const FormatLayout kStereo{SampleKind::kSignedInt, 2, 2, kRate, false, false};

// A quiet 997 Hz sine, and from 3 s on for 0.5 s the sine at a quarter of the rate, its samples
// at +-0.707 of its crests of `level`, in and out over 0.1 s of a raised cosine, so that no edge
// of it rings.
Signal QuarterRateBurst(double level, double phase = std::numbers::pi / 4) {
  const Signal quiet = test::Sine(-40, 997, kRate, {0, 1});
  constexpr int64_t kStart = 3 * kRate;
  constexpr int64_t kLength = kRate / 2;
  constexpr double kRamp = kRate / 10;
  return [=](int64_t i, int32_t c) {
    if (i < kStart || i >= kStart + kLength) return quiet(i, c);
    const double edge = static_cast<double>(std::min(i - kStart, kStart + kLength - 1 - i));
    const double envelope =
        edge >= kRamp ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / kRamp);
    return level * envelope * std::sin(std::numbers::pi / 2 * static_cast<double>(i) + phase);
  };
}

TrimSettings PeakSettings(int32_t levelIndex) {
  TrimSettings s;
  s.trimBegin = false;
  s.trimEnd = false;
  s.normalize = true;
  s.normalizeLevel = levelIndex;
  return s;
}

struct CheckCase {
  const char* name;
  int32_t levelIndex;  // of NormalizeLevels: 0 is 0 dB, 6 is -3.0 dB, 7 is -3.5 dB
  bool checked;
  // dBTP: the level + 3.01 dB (the library's interpolator reads 0.03 dB less at a quarter of
  // the rate)
  double truePeakAfter;
  bool over;
  bool overKnown = true;  // false where the reading stands too near 0 dBTP to say
};

TEST(TruePeakCheck, NearFullScaleTheResultsTruePeakIsLookedAtAndAnOverIsSaid) {
  const CheckCase cases[] = {
      {.name = "0 dB", .levelIndex = 0, .checked = true, .truePeakAfter = 3.01, .over = true},
      {.name = "-2.5 dB", .levelIndex = 5, .checked = true, .truePeakAfter = 0.51, .over = true},
      {.name = "-3.0 dB, the lowest looked at",
       .levelIndex = 6,
       .checked = true,
       .truePeakAfter = 0.01,
       .over = false,
       .overKnown = false},  // -0.02 as the library reads it
      {.name = "-3.5 dB, not looked at",
       .levelIndex = 7,
       .checked = false,
       .truePeakAfter = 0.0,
       .over = false},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = dir.Write(
        "in.wav", test::FileBytes(kStereo, test::AudioOf(kStereo, kFrames, QuarterRateBurst(0.5))));
    test::RecordingHost host;
    TrimJob job(host);
    const test::JobOutcome outcome = test::RunJob(job, path, PeakSettings(c.levelIndex));
    ASSERT_TRUE(outcome.plan.normalization.due);
    const TruePeakCheck& check = outcome.plan.truePeakCheck;
    EXPECT_EQ(check.checked, c.checked);
    if (c.checked) {
      EXPECT_NEAR(check.truePeakAfter, c.truePeakAfter, 0.05);
    }
    if (c.overKnown) {
      EXPECT_EQ(check.Over(), c.over);
    }
    const std::vector<std::string>& lines = host.entries.at(0).details;
    const bool said =
        !lines.empty() && lines.back().rfind("The true peak after normalization is +", 0) == 0;
    EXPECT_EQ(said, check.Over()) << (lines.empty() ? "" : lines.back());
  }
}

// Samples 22.5 degrees off the crests: the true peak stands 0.69 dB above them.
TEST(TruePeakCheck, TheEntryNamesTheHighestLevelThatWouldStayUnderZero) {
  test::TempDir dir;
  const std::string path = dir.Write(
      "in.wav",
      test::FileBytes(
          kStereo, test::AudioOf(kStereo, kFrames, QuarterRateBurst(0.5, std::numbers::pi / 8))));
  test::RecordingHost host;
  TrimJob job(host);
  test::RunJob(job, path, PeakSettings(0));
  // -0.5 dB would still leave +0.19 dBTP, -1.0 dB would not.
  const std::string line = host.entries.at(0).details.back();
  EXPECT_EQ(line.rfind("The true peak after normalization is +0.6", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with(
      " dBTP: an MP3 or AAC encoder may clip it; choose a level of -1.0dB or lower, or the "
      "loudness mode."))
      << line;
}

TEST(TruePeakCheck, AResultUnderZeroDbtpGetsNoLine) {
  test::TempDir dir;
  const Signal sine = test::Sine(-6, 997, kRate, {0, 1});
  const std::string path =
      dir.Write("in.wav", test::FileBytes(kStereo, test::AudioOf(kStereo, kFrames, sine)));
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, PeakSettings(2));  // -1.0 dB
  EXPECT_TRUE(outcome.plan.truePeakCheck.checked);
  EXPECT_NEAR(outcome.plan.truePeakCheck.truePeakAfter, -1.0, 0.05);
  EXPECT_EQ(host.entries.at(0).details,
            std::vector<std::string>{"WAV has been normalized (volume changed by +5.0dB)."});
}

// The check reads the kept audio alone, as the file holds it after the cuts: a loud sine in the
// audio a cut removes, next to a stretch of the highest samples, neither primes the meter before
// the kept audio's first frame nor rings into its reading after the kept audio's last.
TEST(TruePeakCheck, TheAudioTheCutsRemoveIsNotRead) {
  constexpr int64_t kFileFrames = 8000;
  constexpr KeptAudio kKept{.first = 2000, .frames = 4000};
  const Signal kept = test::Sine(-40, 997, kRate, {0, 1});
  const Signal cut = [](int64_t i, int32_t) {
    return 0.9 * std::sin(std::numbers::pi / 2 * static_cast<double>(i) + std::numbers::pi / 4);
  };
  const Signal signal = [=](int64_t i, int32_t c) {
    return i >= kKept.first && i < kKept.first + kKept.frames ? kept(i, c) : cut(i, c);
  };
  struct SpotCase {
    const char* name;
    PeakSpots::Spot spot;
  };
  const SpotCase cases[] = {
      {.name = "a spot across the start cut", .spot = {.firstFrame = 1024, .frames = 1024}},
      {.name = "a spot ending at the end cut", .spot = {.firstFrame = 5000, .frames = 1000}},
  };
  test::TempDir dir;
  const std::string path =
      dir.Write("in.wav", test::FileBytes(kStereo, test::AudioOf(kStereo, kFileFrames, signal)));
  for (const SpotCase& c : cases) {
    SCOPED_TRACE(c.name);
    WavFile wav;
    ASSERT_EQ(wav.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
    wav.UseGain(WavFile::kUnityGain, 1.0, 0.0);
    const TruePeakCheck check = CheckScaledTruePeak(wav, {c.spot}, kKept);
    EXPECT_TRUE(check.checked);
    // The kept sine's own level; a reading of the cut sine would stand near 0 dBTP.
    EXPECT_NEAR(check.truePeakAfter, -40.0, 0.5);
    wav.CloseUnchanged();
  }
}

// ---- The stretches of the highest samples ----

TEST(PeakSpots, KeepsTheLoudestStretchesInTheOrderOfTheAudioTheEarlierOfTwoAlike) {
  std::vector<int64_t> peaks(40, 10);
  peaks[3] = 500;
  peaks[17] = 900;
  peaks[39] = 700;
  PeakSpots spots({SampleKind::kSignedInt, 2, 1}, nullptr);
  for (size_t k = 0; k < peaks.size(); ++k) {
    SampleRange range;
    range.low = -peaks[k];  // its magnitude from a negative sample
    range.high = 1;
    spots.StretchMeasured(static_cast<int64_t>(k) * PeakSpots::kStretchFrames,
                          PeakSpots::kStretchFrames, range);
  }
  const std::vector<PeakSpots::Spot> kept = spots.Spots();
  ASSERT_EQ(kept.size(), PeakSpots::kSpots);
  // The three loud ones, and of the 37 stretches of 10 the first 5.
  const std::vector<int64_t> expected = {0, 1, 2, 3, 4, 5, 17, 39};
  for (size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i].firstFrame, expected[i] * PeakSpots::kStretchFrames);
    EXPECT_EQ(kept[i].frames, PeakSpots::kStretchFrames);
    EXPECT_EQ(kept[i].magnitude, peaks[static_cast<size_t>(expected[i])]);
  }
}

// The peak pass measures a stretch at a time for an observer that asks for stretches: the
// stretches cover the audio in order, each with its own range, and the peak is the same.
TEST(PeakSpots, ThePeakPassTellsEveryStretchAndItsPeakStaysTheSame) {
  struct Stretches : PeakObserver {
    void BlockRead(int64_t, std::span<const unsigned char>) override {}
    int64_t StretchFrames() const override { return 1000; }
    void StretchMeasured(int64_t first, int64_t frames, const SampleRange& range) override {
      told.push_back({first, frames, static_cast<double>(std::max(-range.low, range.high))});
    }
    std::vector<PeakSpots::Spot> told;
  };
  test::TempDir dir;
  // 2.5 blocks of the pass and a last stretch shorter than the others.
  const int64_t frames = 655360 + 500;
  const Signal signal = [](int64_t i, int32_t c) {
    return c == 1 && i == 300123 ? -0.75 : 0.001 * static_cast<double>(i % 7);
  };
  const std::string path =
      dir.Write("in.wav", test::FileBytes(kStereo, test::AudioOf(kStereo, frames, signal)));
  WavFile plain;
  ASSERT_EQ(plain.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
  plain.MeasurePeak();
  WavFile observed;
  ASSERT_EQ(observed.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
  Stretches stretches;
  observed.MeasurePeak(&stretches);
  EXPECT_EQ(observed.Peak(), plain.Peak());
  EXPECT_EQ(observed.MinSample(), plain.MinSample());
  // Stretches of at most 1000 frames, each block's last one shorter, one after the other.
  int64_t next = 0;
  double loudest = 0.0;
  int64_t loudestAt = -1;
  for (const PeakSpots::Spot& stretch : stretches.told) {
    EXPECT_EQ(stretch.firstFrame, next);
    EXPECT_GT(stretch.frames, 0);
    EXPECT_LE(stretch.frames, 1000);
    next += stretch.frames;
    if (stretch.magnitude > loudest) {
      loudest = stretch.magnitude;
      loudestAt = stretch.firstFrame;
    }
  }
  EXPECT_EQ(next, frames);
  EXPECT_EQ(loudest, 24576);  // -0.75 of 32768
  EXPECT_LE(loudestAt, 300123);
  EXPECT_GT(loudestAt, 300123 - 1000);
  plain.CloseUnchanged();
  observed.CloseUnchanged();
}

}  // namespace
}  // namespace quorvel
