// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/progress_indicator.h"
#include "engine/wav_file.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/wav_model.h"

namespace quorvel {
namespace {

using test::WavBuilder;

// Records every call to the progress indicator: ('M', maximum) and ('P', position).
class ProgressLog : public ProgressIndicator {
 public:
  // Each pass announces its maximum before its positions, so the log keeps both kinds in one list
  // and the comparisons also check their order.
  void SetProgressMax(int maximum) override {
    maximum_ = maximum;
    calls.emplace_back('M', maximum);
  }
  void SetProgressPos(int position) override { calls.emplace_back('P', position); }
  // Returns the last maximum that was set, or 100 as long as none was.
  int ProgressMax() const override { return maximum_; }

  // Public so that a test can clear it between two passes and compare the next one on its own.
  std::vector<std::pair<char, int>> calls;

 private:
  int maximum_ = 100;
};

// The calls one pass over `frames` frames is to make: the maximum, one position per 16 384
// frames, and the maximum as the final position.
std::vector<std::pair<char, int>> PassCalls(int32_t frames) {
  // The division truncates, so 0 frames give the maximum 1, 16384 give 2 and 300000 give 19.
  const int maximum = frames / 16384 + 1;
  std::vector<std::pair<char, int>> calls = {{'M', maximum}};
  // A position is logged for each step that has begun, including a partial last one: 16385 frames
  // log 0 and 1, then the maximum 2. With 0 frames the loop logs nothing and just the maximum and
  // the final position remain.
  for (int32_t i = 0; i < frames; i += 16384) calls.emplace_back('P', i / 16384);
  calls.emplace_back('P', maximum);
  return calls;
}

// Takes the first list by value, so appending to it leaves the caller's list alone.
std::vector<std::pair<char, int>> Concat(std::vector<std::pair<char, int>> a,
                                         const std::vector<std::pair<char, int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Quiet frames with one frame that carries the peak, as its left sample (or its right one,
// negated, when the peak is given negative).
std::vector<StereoFrame> FramesWithPeak(int32_t peak, size_t count = 100, size_t at = 37) {
  // The background of 3 and -3 is itself a peak of 3, so a nonzero peak has to be larger than that
  // in magnitude to be the one measured. The index `at` must lie below `count`.
  std::vector<StereoFrame> frames = test::ToneFrames(count, 3, -3);
  if (peak > 0) frames[at].left = static_cast<int16_t>(std::min(peak, 32767));
  // A peak of 32768 can be reached from the negative side alone, as the sample -32768, which is
  // why the sign of the argument picks the channel.
  if (peak < 0) frames[at].right = static_cast<int16_t>(peak);
  // Silence needs frames of its own, because the quiet background would still measure as 3.
  if (peak == 0) frames = test::ZeroFrames(count);
  return frames;
}

std::string WriteWav(const test::TempDir& dir, const std::string& name,
                     const std::vector<StereoFrame>& frames, std::vector<uint8_t> fmtExtra = {}) {
  WavBuilder w;
  w.frames = frames;
  // Extra bytes lengthen the fmt chunk and push the audio away from byte 44; two of them put it at
  // byte 46, so a rewrite has to move it.
  w.fmtExtra = std::move(fmtExtra);
  return dir.Write(name, w.Bytes());
}

// One row of the threshold table. The gain and its decibel value are compared just for rows where
// normalization is needed; the zeros in the other rows are placeholders.
struct GainCase {
  int32_t peakSample;  // negative: the peak is a negative sample
  double target;
  int32_t peak;
  bool needed;
  int32_t gain;
  double gainDb;
};

TEST(WavNormalization, ThresholdsGainAndGainDb) {
  const double lowest = std::pow(10.0, -30.0 / 20.0);
  // The band is 0.98 to 1.02 times the target. At target 1.0 the lower edge is 0.98 * 32767 =
  // 32111.66, so 32112 is left alone and 32111 is scaled. At 0.5 the upper edge is 16711.17, which
  // separates 16711 from 16712. The gain is 2^28 * target / (peak + 1), truncated: 2^28 / 32112 =
  // 8359.35 gives 8359. Adding 1 also keeps silence from dividing by zero.
  const GainCase cases[] = {
      {32767, 1.0, 32767, false, 0, 0},
      {-32768, 1.0, 32768, false, 0, 0},
      {32112, 1.0, 32112, false, 0, 0},
      {-32112, 1.0, 32112, false, 0, 0},
      {32111, 1.0, 32111, true, 8359, 0.1753},
      {-32111, 1.0, 32111, true, 8359, 0.1753},
      {16383, 1.0, 16383, true, 16384, 6.0206},
      {0, 1.0, 0, true, 268435456, 90.309},
      {16711, 0.5, 16711, false, 0, 0},
      {16712, 0.5, 16712, true, 8030, -0.1735},
      {32767, 0.5, 32767, true, 4096, -6.0206},
      {0, 0.5, 0, true, 134217728, 84.288},
      {-32768, lowest, 32768, true, 259, -30.0018},
  };
  test::TempDir dir;
  for (const GainCase& c : cases) {
    SCOPED_TRACE("peak sample " + std::to_string(c.peakSample) + ", target " +
                 std::to_string(c.target));
    WavFile wav;
    ASSERT_EQ(wav.Open(WriteWav(dir, "a.wav", FramesWithPeak(c.peakSample))), OpenResult::kOk);
    // Read before the decision, because a decision of "not needed" has to leave both values as
    // they were.
    const int32_t gainBefore = wav.Gain();
    const double gainDbBefore = wav.GainDb();
    // No measurement was asked for, so the decision itself has to measure the peak that the next
    // line reads.
    EXPECT_EQ(wav.NeedsNormalization(c.target), c.needed);
    EXPECT_EQ(wav.Peak(), c.peak);
    if (c.needed) {
      EXPECT_EQ(wav.Gain(), c.gain);
      EXPECT_EQ(test::ExpectedGain(c.peak, c.target), c.gain);  // the table agrees with 2^28
      // The table holds decibels rounded to a few places, hence the wide tolerance. The check
      // after it derives them from the integer gain, where 8192 stands for a factor of 1, and can
      // be much tighter.
      EXPECT_NEAR(wav.GainDb(), c.gainDb, 5e-4);
      EXPECT_NEAR(wav.GainDb(), 20.0 * std::log10(c.gain / 8192.0L), 1e-9);
    } else {
      EXPECT_EQ(wav.Gain(), gainBefore);
      EXPECT_EQ(wav.GainDb(), gainDbBefore);
    }
    wav.CloseUnchanged();
  }
}

// The ratio as the decision forms it: Peak / 32767.0 / target in extended precision, as a double.
double Ratio(int32_t peak, double target) {
  // The long double literal keeps both divisions in extended precision, so rounding to double
  // happens once, at the outer cast. Rounding in between could shift the result by one step and
  // spoil the exact comparisons below.
  return static_cast<double>(static_cast<long double>(peak) / 32767.0L / target);
}

// A target near peak / (32767 * bound) whose ratio comes out as exactly `bound`.
double TargetForExactRatio(int32_t peak, double bound) {
  double target = peak / (32767.0 * bound);
  // The ratio falls as the target grows, so a ratio above the bound moves the target up and one
  // below it moves the target down, by one representable double at a time. The limit of 200 steps
  // ends a search that finds no exact match; the caller asserts the result for that reason.
  for (int step = 0; step < 200 && Ratio(peak, target) != bound; ++step) {
    target = std::nextafter(target, Ratio(peak, target) > bound ? 2.0 : 0.0);
  }
  return target;
}

TEST(WavNormalization, RatioExactlyAtTheToleranceIsNotNeeded) {
  test::TempDir dir;
  // Two peaks for each edge of the band. They are chosen so that the target stays at or below 1.0:
  // 32111 at 0.98 needs about 0.99998, and 25000 at 1.02 about 0.748.
  for (const auto& [peak, bound] : {std::pair{32111, 0.98}, std::pair{16384, 0.98},
                                    std::pair{32767, 1.02}, std::pair{25000, 1.02}}) {
    SCOPED_TRACE(std::to_string(peak) + " at " + std::to_string(bound));
    const double target = TargetForExactRatio(peak, bound);
    ASSERT_EQ(Ratio(peak, target), bound);
    ASSERT_LE(target, 1.0);
    WavFile wav;
    ASSERT_EQ(wav.Open(WriteWav(dir, "a.wav", FramesWithPeak(peak))), OpenResult::kOk);
    // The edge itself belongs to the band, so a comparison that included equality on the "needed"
    // side would fail here.
    EXPECT_FALSE(wav.NeedsNormalization(target));
    // One step further out of the band it is needed.
    const double outside = std::nextafter(target, bound < 1.0 ? 2.0 : 0.0);
    // Checks that one step of the target really changes the rounded ratio; otherwise the
    // expectation below would test the edge a second time.
    ASSERT_TRUE(Ratio(peak, outside) < 0.98 || Ratio(peak, outside) > 1.02);
    EXPECT_TRUE(wav.NeedsNormalization(outside));
    wav.CloseUnchanged();
  }
}

TEST(WavNormalization, GainSurvivesANotNeededDecisionAndTheNextOpen) {
  test::TempDir dir;
  WavFile wav;
  ASSERT_EQ(wav.Open(WriteWav(dir, "quiet.wav", FramesWithPeak(16383))), OpenResult::kOk);
  // 2^28 / 16384 leaves the gain 16384, a factor of 2, for the next file to find.
  ASSERT_TRUE(wav.NeedsNormalization(1.0));
  wav.CloseUnchanged();
  ASSERT_EQ(wav.Open(WriteWav(dir, "loud.wav", FramesWithPeak(32767))), OpenResult::kOk);
  // Opening a file discards the measured peak, with -1 meaning not measured yet, but keeps the
  // gain.
  EXPECT_EQ(wav.Peak(), -1);
  EXPECT_EQ(wav.Gain(), 16384);
  // 32767 at target 1.0 lies inside the band, so the peak is measured while the gain of the
  // earlier file stays.
  EXPECT_FALSE(wav.NeedsNormalization(1.0));
  EXPECT_EQ(wav.Peak(), 32767);
  EXPECT_EQ(wav.Gain(), 16384);
  EXPECT_NEAR(wav.GainDb(), 6.0206, 5e-4);
  wav.CloseUnchanged();
}

TEST(WavPeak, MinAndMaxSamples) {
  test::TempDir dir;
  struct Case {
    std::vector<StereoFrame> frames;
    int16_t Min, max;
    int32_t peak;
  };
  // Both extremes start from 0: samples that are all negative report a maximum of 0, and all
  // positive ones a minimum of 0. The peak is the larger magnitude of the two, so -32768 gives
  // 32768, which needs more than 16 bits. No frames at all measure like silence.
  const Case cases[] = {
      {{{100, -200}, {50, 7}}, -200, 100, 200},
      {{{-5, -9}, {-1, -2}}, -9, 0, 9},
      {{{5, 9}, {1, 2}}, 0, 9, 9},
      {{{32767, -32768}}, -32768, 32767, 32768},
      {{{-32767, 32767}}, -32767, 32767, 32767},
      {{{0, 0}}, 0, 0, 0},
      {{}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // An empty list has no first sample to name the case by, so 99999 stands in for it.
    SCOPED_TRACE(c.frames.size() ? c.frames[0].left : 99999);
    WavFile wav;
    ASSERT_EQ(wav.Open(WriteWav(dir, "a.wav", c.frames)), OpenResult::kOk);
    wav.MeasurePeak();
    EXPECT_EQ(wav.MinSample(), c.Min);
    EXPECT_EQ(wav.MaxSample(), c.max);
    EXPECT_EQ(wav.Peak(), c.peak);
    wav.CloseUnchanged();
  }
}

TEST(WavPeak, FindsThePeakInEveryBlockOfALargeFile) {
  test::TempDir dir;
  constexpr size_t kCount = 300000;  // more than one I/O block of the engine
  // The positions are the first and last frame and both sides of two boundaries: 16384, the
  // progress step, and 262144, the I/O block. A pass that dropped a frame at a seam would miss the
  // peak there.
  for (size_t at :
       {size_t{0}, size_t{16383}, size_t{16384}, size_t{262143}, size_t{262144}, kCount - 1}) {
    SCOPED_TRACE(at);
    std::vector<StereoFrame> frames = test::ToneFrames(kCount, 100, -100);
    frames[at].right = -20000;
    WavFile wav;
    // Three extra fmt bytes put the audio at an odd offset, so the frames are not aligned within
    // the file.
    ASSERT_EQ(wav.Open(WriteWav(dir, "a.wav", frames, {0, 0, 0})), OpenResult::kOk);
    wav.MeasurePeak();
    EXPECT_EQ(wav.Peak(), 20000);
    EXPECT_EQ(wav.MinSample(), -20000);
    EXPECT_EQ(wav.MaxSample(), 100);
    wav.CloseUnchanged();
  }
}

TEST(WavPeak, MeasuredOnceAndNotResetByEdits) {
  test::TempDir dir;
  std::vector<StereoFrame> frames = test::ToneFrames(50, 1000, -1000);
  frames[0] = {30000, 0};
  const std::string path = WriteWav(dir, "a.wav", frames);

  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.MeasurePeak();
  EXPECT_EQ(wav.Peak(), 30000);
  // The measurement is not repeated after the cut, so the gain below follows from 30000 and not
  // from the 1000 that is left.
  wav.SkipStart(1);  // drops the loud frame; the peak stays
  EXPECT_EQ(wav.Peak(), 30000);
  EXPECT_TRUE(wav.NeedsNormalization(1.0));
  EXPECT_EQ(wav.Gain(), 268435456 / 30001);  // 8947
  // The rewrite moves the 49 remaining frames to byte 44 and scales them; Commit then brings the
  // header in line, which is why the file is read after both.
  wav.RewriteData(true, 1.0);
  wav.Commit();
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  // The file keeps its length for 50 frames although the data size now counts 49.
  ASSERT_EQ(bytes.size(), 44u + 4 * 50);
  EXPECT_EQ(test::ReadInt32(bytes, 40), 4 * 49);
  // 1000 * 8947 / 8192 = 1092.16, rounded toward minus infinity.
  for (int i = 0; i < 49; ++i) {
    EXPECT_EQ(static_cast<int16_t>(test::ReadUInt16(bytes, 44 + 4 * i)), 1092) << i;
    EXPECT_EQ(static_cast<int16_t>(test::ReadUInt16(bytes, 46 + 4 * i)), -1093) << i;
  }

  // Without an earlier measurement, the frames that are left are measured.
  ASSERT_EQ(wav.Open(WriteWav(dir, "b.wav", frames)), OpenResult::kOk);
  wav.SkipStart(1);
  wav.MeasurePeak();
  EXPECT_EQ(wav.Peak(), 1000);
  wav.CloseUnchanged();
}

TEST(WavPeak, SecondMeasurementReadsNothing) {
  test::TempDir dir;
  const std::string path = WriteWav(dir, "a.wav", FramesWithPeak(1234, 40000));
  ProgressLog progress;
  WavFile wav(&progress);
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.MeasurePeak();
  // 40000 frames make the maximum 3 and the positions 0, 1, 2 and 3.
  EXPECT_EQ(progress.calls, PassCalls(40000));
  progress.calls.clear();
  std::filesystem::resize_file(path, 0);  // any read would now fail
  wav.MeasurePeak();
  // The decision has to use the stored peak as well: the log stays empty and the file open,
  // although its contents are gone.
  EXPECT_TRUE(wav.NeedsNormalization(1.0));
  EXPECT_EQ(wav.Peak(), 1234);
  EXPECT_TRUE(progress.calls.empty());
  EXPECT_TRUE(wav.IsOpen());
  wav.CloseUnchanged();
}

TEST(WavProgress, BothPassesStepOncePer16384Frames) {
  test::TempDir dir;
  for (int32_t frames : {0, 1, 16383, 16384, 16385, 32768, 300000}) {
    SCOPED_TRACE(frames);
    // One frame more, skipped at the start, so that the rewrite pass has to move the audio.
    const std::string path = WriteWav(dir, "a.wav", test::PatternFrames(frames + 1));
    ProgressLog progress;
    WavFile wav(&progress);
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    wav.SkipStart(1);
    wav.MeasurePeak();
    // Frames skipped at the start do not count toward the steps: at 16384 the file holds 16385
    // frames, yet the expected maximum is that of 16384.
    EXPECT_EQ(progress.calls, PassCalls(frames));
    progress.calls.clear();
    // Without normalization there is nothing to measure, so moving the audio from byte 48 back to
    // 44 makes a single pass.
    wav.RewriteData(false, 1.0);
    EXPECT_EQ(progress.calls, PassCalls(frames));
    EXPECT_EQ(wav.DataOffset(), 44);
    wav.CloseUnchanged();
  }
}

TEST(WavProgress, NormalizingRewriteMeasuresFirst) {
  test::TempDir dir;
  ProgressLog progress;
  WavFile wav(&progress);
  ASSERT_EQ(wav.Open(WriteWav(dir, "a.wav", FramesWithPeak(8000, 16385))), OpenResult::kOk);
  // The peak was not measured beforehand, so the rewrite makes a measuring pass and then a scaling
  // pass. Each covers 16385 frames and starts again with its own maximum.
  wav.RewriteData(true, 1.0);
  EXPECT_EQ(progress.calls, Concat(PassCalls(16385), PassCalls(16385)));
  wav.CloseUnchanged();
}

TEST(WavRewrite, NothingHappensAtTheCanonicalStartWithoutScaling) {
  test::TempDir dir;
  const std::vector<StereoFrame> frames = FramesWithPeak(32767, 20000);
  const std::string path = WriteWav(dir, "a.wav", frames);
  const std::vector<uint8_t> before = test::ReadFileBytes(path);
  ProgressLog progress;
  WavFile wav(&progress);
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.RewriteData(false, 1.0);
  EXPECT_TRUE(progress.calls.empty());
  // Measured in advance and cleared from the log, so that a call recorded by the next rewrite
  // could come from the rewrite pass alone.
  wav.MeasurePeak();
  progress.calls.clear();
  wav.RewriteData(true, 1.0);  // peak 32767: no scaling needed
  EXPECT_TRUE(progress.calls.empty());
  EXPECT_EQ(wav.DataOffset(), 44);
  wav.CloseUnchanged();
  EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST(WavRewrite, NoFramesButAScaleOnlyMovesTheDataStart) {
  test::TempDir dir;
  const std::string path = WriteWav(dir, "a.wav", test::PatternFrames(5));
  const std::vector<uint8_t> before = test::ReadFileBytes(path);
  ProgressLog progress;
  WavFile wav(&progress);
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  // Skipping 9 of 5 frames leaves none; the excess is not an error.
  wav.SkipStart(9);
  wav.RewriteData(true, 1.0);
  EXPECT_EQ(wav.Peak(), 0);
  // A peak of 0 makes the divisor 1, so the gain is the full 2^28, a factor of 32768.
  EXPECT_EQ(wav.Gain(), 268435456);
  EXPECT_NEAR(wav.GainDb(), 90.309, 1e-3);
  EXPECT_EQ(wav.DataOffset(), 44);
  // Both passes still run over 0 frames and report the maximum 1 followed by the position 1.
  EXPECT_EQ(progress.calls, Concat(PassCalls(0), PassCalls(0)));
  wav.CloseUnchanged();
  EXPECT_EQ(test::ReadFileBytes(path), before);
}

TEST(WavRewrite, ScalingRoundsTowardMinusInfinity) {
  test::TempDir dir;
  // Peak 21843 gives the gain 2^28 / 21844 = 12288.75, truncated to 12288 (a factor of 1.5).
  const std::vector<StereoFrame> frames = {{21843, -21843}, {-3, 3}, {-1, 1}, {2, -2}, {0, 0}};
  // With the factor 1.5, 21843 becomes 32764.5 and -21843 becomes -32764.5, which round down to
  // 32764 and -32765. Rounding toward zero would give -4 instead of -5 for the sample -3.
  const std::vector<StereoFrame> scaled = {{32764, -32765}, {-5, 4}, {-2, 1}, {3, -3}, {0, 0}};
  // The first layout scales the audio in place; the second scales it while moving it by 2 bytes.
  for (const std::vector<uint8_t>& fmtExtra : {std::vector<uint8_t>{}, std::vector<uint8_t>(2)}) {
    SCOPED_TRACE(fmtExtra.size());
    const std::string path = WriteWav(dir, "a.wav", frames, fmtExtra);
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    wav.RewriteData(true, 1.0);
    EXPECT_EQ(wav.Gain(), 12288);
    EXPECT_EQ(wav.Peak(), 21843);  // scaling does not touch the measured peak
    wav.Commit();
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    // The committed header has a plain 16-byte fmt chunk even when the file came with 18 bytes.
    EXPECT_EQ(test::ReadInt32(bytes, 16), 16);
    // Five frames take 20 bytes, from 44 to 64. The range stops there because the file with the
    // longer fmt chunk may hold more bytes behind them.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 64),
              test::FrameBytes(scaled));
  }
}

TEST(WavRewrite, ExtremeSamplesStayInRange) {
  test::TempDir dir;
  struct Case {
    std::vector<StereoFrame> frames;
    double target;
    std::vector<StereoFrame> scaled;
  };
  // Truncating the gain and dividing by the peak plus 1 keep the loudest sample within 16 bits:
  // 16383 doubles to 32766, not to 32768.
  const Case cases[] = {
      // Gain 8359: 32111 * 8359 / 8192 = 32765.6.
      {{{32111, -32111}, {-1, 1}}, 1.0, {{32765, -32766}, {-2, 1}}},
      // Gain 16384, exactly twice.
      {{{16383, -16383}, {-16383, 1}}, 1.0, {{32766, -32766}, {-32766, 2}}},
      // Gain 4096, exactly half: -1 becomes -1 (toward minus infinity), 1 becomes 0.
      {{{32767, -32767}, {-1, 1}, {-32767, 3}}, 0.5, {{16383, -16384}, {-1, 0}, {-16384, 1}}},
  };
  for (const Case& c : cases) {
    const std::string path = WriteWav(dir, "a.wav", c.frames);
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    wav.RewriteData(true, c.target);
    wav.Commit();
    const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.end()), test::FrameBytes(c.scaled))
        << c.frames[0].left;
  }
}

// Source and target of the compaction overlap: every block is to be read before it is
// overwritten, whatever the distance of the move and the size of the engine's blocks.
TEST(WavRewrite, CompactionWithOverlapPutsEverySampleInPlace) {
  test::TempDir dir;
  struct Case {
    const char* name;
    size_t frames;
    std::vector<uint8_t> fmtExtra;
    int32_t skip;
    bool normalize;
  };
  // The distances range from one byte to more than a block, and most files span several blocks.
  // The last row combines a move of 14 bytes, 2 from the fmt chunk and 12 from three frames, with
  // scaling.
  const Case cases[] = {
      {"fmt 18, moved by 2 bytes", 300001, {0, 0}, 0, false},
      {"fmt 17, moved by 1 byte", 70000, {0}, 0, false},
      {"skip 1, moved by 4 bytes", 300001, {}, 1, false},
      {"skip 100000, moved by 400000 bytes", 400000, {}, 100000, false},
      {"skip 262144, moved by one I/O block", 600000, {}, 262144, false},
      {"fmt 18 and skip 3, scaled", 300001, {0, 0}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StereoFrame> frames = test::PatternFrames(c.frames, 7);
    for (StereoFrame& f : frames) {  // peak near 16383: scaling about doubles
      f.left = static_cast<int16_t>(f.left / 2);
      f.right = static_cast<int16_t>(f.right / 2);
    }
    const std::string path = WriteWav(dir, "a.wav", frames, c.fmtExtra);
    const std::vector<uint8_t> before = test::ReadFileBytes(path);
    WavFile wav;
    ASSERT_EQ(wav.Open(path), OpenResult::kOk);
    // The model works on a copy of the original bytes and repeats each edit independently of the
    // engine, so the two results can be compared over the whole file.
    test::WavModel model{before, wav.DataOffset(), static_cast<int32_t>(wav.Frames()), {}};
    wav.SkipStart(c.skip);
    model.SkipStart(c.skip);
    int32_t peak = 0;
    // The peak is taken after the skip, as the engine measures just the frames that are left when
    // the rewrite starts.
    for (const StereoFrame& f : model.Audio()) {
      peak = std::max({peak, std::abs(int32_t{f.left}), std::abs(int32_t{f.right})});
    }
    wav.RewriteData(c.normalize, 1.0);
    model.Rewrite(c.normalize ? test::ExpectedGain(peak, 1.0) : 0);
    ASSERT_EQ(wav.DataOffset(), 44);
    wav.Commit();
    model.Commit();
    const std::vector<uint8_t> after = test::ReadFileBytes(path);
    // Has to stop the test on a mismatch, since the loop below indexes the model's bytes by the
    // file's length.
    ASSERT_EQ(after.size(), model.bytes.size());
    size_t wrong = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      // The counter is touched just for bytes that differ, so the first difference is reported
      // with its position and later ones are merely counted.
      if (after[i] != model.bytes[i] && wrong++ == 0) ADD_FAILURE() << "byte " << i << " differs";
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace quorvel
