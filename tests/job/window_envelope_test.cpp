// SPDX-License-Identifier: MIT
// The picture of a file's ends: envelope columns of the scan windows and the cut points in them.

#include "job/window_envelope.h"

#include <gtest/gtest.h>

#include <vector>

#include "job/trim_job.h"
#include "support/frame_pattern.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::kTone;
using test::kZero;
using test::Pattern;

// Checks how stretches of audio become columns of extremes, and how the job hands the host a
// picture of a file's ends. The first test feeds frames straight to the envelope function, with
// one odd frame in a uniform background so that a peak in the wrong column shows. The others write
// a file, run the job on it and read what the recording host received. Cuts are counted from the
// start of their window, not from the start of the file.
struct ColumnCase {
  const char* name;
  size_t frames;
  int32_t columns;
  size_t expectedColumns;
  size_t peakFrame;  // holds (+peak, -peak); every other frame is (1, -1)
  // Column i begins at frame i * frames / columns, rounded down: with 1000 frames in 400 columns,
  // column 399 begins at 997 and so holds frame 999.
  size_t peakColumn;
};

TEST(WindowEnvelope, EachColumnHoldsTheExtremesOfItsFrames) {
  const std::vector<ColumnCase> cases = {
      {"TwoFramesPerColumn", 800, 400, 400, 601, 300},
      {"UnevenColumns", 1000, 400, 400, 501, 200},  // column 200: frames 500 and 501
      {"LastFrame", 1000, 400, 400, 999, 399},
      {"FewerFramesThanColumns", 100, 400, 100, 37, 37},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StereoFrame> frames(c.frames, StereoFrame{1, -1});
    frames[c.peakFrame] = {20000, -30000};

    const std::vector<EnvelopeColumn> envelope = WindowEnvelope(frames, c.columns);

    ASSERT_EQ(envelope.size(), c.expectedColumns);
    for (size_t i = 0; i < envelope.size(); ++i) {
      // A column of one frame holds the peak alone; a wider one the peak and the ones around it.
      const bool alone = c.expectedColumns == c.frames;
      // The order is lowest and highest value of the first channel, then of the second, so the
      // negative peak lands in the third place.
      const EnvelopeColumn expected = i != c.peakColumn ? EnvelopeColumn{1, 1, -1, -1}
                                      : alone ? EnvelopeColumn{20000, 20000, -30000, -30000}
                                              : EnvelopeColumn{1, 20000, -30000, -1};
      ASSERT_EQ(envelope[i], expected) << "column " << i;
    }
  }
  // No frames give no columns, though 400 are asked for.
  EXPECT_TRUE(WindowEnvelope({}, 400).empty());
}

// A file with known peaks and known cuts, through the job: the pictures of both windows.
TEST(EndsPicture, ShowsBothWindowsWithTheirCuts) {
  test::TempDir dir;
  test::WavBuilder wav;
  // Start: zero 0..999, remnant 1000..2999, gap 3000..3199 (cut at 3 200); end: 1 000 zeros.
  wav.frames =
      Pattern({{1000, kZero}, {2000, kTone}, {200, kZero}, {195800, kTone}, {1000, kZero}});
  // One frame stands out in each window: 50 000 lies in the start window, 150 000 in the end
  // window, which begins at 111 808.
  wav.frames[50000] = {12345, -23456};
  wav.frames[150000] = {-32768, 32767};
  const std::string path = dir.Write("t.wav", wav.Bytes());
  TrimSettings settings;
  // A scan length of 2 comes out as 88 192 frames, 8 short of two seconds at 44 100 Hz. Two such
  // windows fit into 200 000 frames without overlapping.
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  test::RecordingHost host;
  TrimJob job(host);

  ASSERT_TRUE(job.PreviewFile(path, settings));

  ASSERT_EQ(host.pictures.size(), 1u);
  EXPECT_EQ(host.pictureEntries, std::vector<size_t>{1});
  const EndsPicture& picture = host.pictures[0];
  EXPECT_EQ(picture.sampleRate, 44100);
  EXPECT_EQ(picture.frames, 200000);
  EXPECT_EQ(picture.threshold, 0);
  ASSERT_TRUE(picture.start && picture.end);
  const WindowPicture& start = *picture.start;
  EXPECT_EQ(start.firstFrame, 0);
  EXPECT_EQ(start.length, 88192);
  // The 2000 tone frames do not hold the cut at 1000; it moves past them and the gap that follows.
  EXPECT_EQ(start.cut, 3200);
  ASSERT_EQ(start.columns.size(), 400u);
  EXPECT_EQ(start.columns[0], (EnvelopeColumn{0, 0, 0, 0}));
  // Zeros up to frame 999 and tone from 1000 on share this column, so each channel spans 0 to its
  // tone value.
  EXPECT_EQ(start.columns[4], (EnvelopeColumn{0, 1000, -1000, 0}));             // frames 881..1101
  EXPECT_EQ(start.columns[226], (EnvelopeColumn{1000, 12345, -23456, -1000}));  // 50 000
  EXPECT_EQ(start.columns[399], (EnvelopeColumn{1000, 1000, -1000, -1000}));
  const WindowPicture& end = *picture.end;
  EXPECT_EQ(end.firstFrame, 200000 - 88192);
  EXPECT_EQ(end.length, 88192);
  // In the file this is frame 111 808 + 87 192 = 199 000, where the closing zeros begin.
  EXPECT_EQ(end.cut, 88192 - 1000);
  ASSERT_EQ(end.columns.size(), 400u);
  // Frame 150 000 is frame 38 192 of the end window: column 38 192 * 400 / 88 192 = 173.
  EXPECT_EQ(end.columns[173], (EnvelopeColumn{-32768, 1000, -1000, 32767}));
  EXPECT_EQ(end.columns[399], (EnvelopeColumn{0, 0, 0, 0}));
}

TEST(EndsPicture, AnalogThresholdAndOneWindow) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {300, {20, -20}}, {198700, kTone}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEnd = false;
  settings.silenceIsDigital = false;
  test::RecordingHost host;
  TrimJob job(host);

  ASSERT_TRUE(job.AnalyzeFile(path, settings));
  job.ApplyPlan();

  // Analysing and applying together give one picture, not one for each step.
  ASSERT_EQ(host.pictures.size(), 1u);
  const EndsPicture& picture = host.pictures[0];
  EXPECT_EQ(picture.threshold, SilenceThreshold(settings));
  ASSERT_TRUE(picture.start.has_value());
  // The 300 frames of (20, -20) count as silence under the analog threshold, so the cut is 1000 +
  // 300.
  EXPECT_EQ(picture.start->cut, 1300);
  EXPECT_FALSE(picture.end.has_value());
}

TEST(EndsPicture, NoneForAHostThatDrawsNone) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = Pattern({{1000, kZero}, {199000, kTone}});
  const std::string path = dir.Write("t.wav", wav.Bytes());
  test::RecordingHost host;
  host.wantsPictures = false;
  TrimJob job(host);
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;

  job.ProcessFile(path, settings);

  EXPECT_TRUE(host.pictures.empty());
  // The trim itself still runs to its end when the host wants no pictures.
  EXPECT_EQ(host.entries.at(0).title, "t.wav - Done.");
}

}  // namespace
}  // namespace quorvel
