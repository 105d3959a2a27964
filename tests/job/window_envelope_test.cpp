// SPDX-License-Identifier: MIT
// The picture of a file's ends: envelope columns of the scan windows and the cut points in them.

#include "job/window_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/frame_pattern.h"
#include "support/kernel_set_scope.h"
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

// The envelope as the picture has always been made, a sample at a time: each sample on the 16-bit
// scale (integers shifted to 16 bits, 8 bits times 256; floats times 32767 after clipping to
// +-2, rounded, clipped to 16 bits, a NaN at 0), and each column the extremes of its frames'
// samples, per channel for stereo and over all channels otherwise.
int16_t ReferenceLevel(const unsigned char* sample, const SampleFormat& format) {
  if (format.IsFloat()) {
    double s;
    if (format.bytesPerSample == 4) {
      float single;
      std::memcpy(&single, sample, 4);
      s = single;
    } else {
      std::memcpy(&s, sample, 8);
    }
    if (std::isnan(s)) return 0;
    return static_cast<int16_t>(
        std::clamp(std::lround(std::clamp(s, -2.0, 2.0) * 32767.0), -32768L, 32767L));
  }
  int64_t value = 0;
  for (int32_t i = format.bytesPerSample; i-- > 0;) value = value * 256 + sample[i];
  if (format.bytesPerSample == 1) return static_cast<int16_t>((value - 128) * 256);
  const int64_t sign = int64_t{1} << (format.BitsPerSample() - 1);
  if (value >= sign) value -= 2 * sign;
  return static_cast<int16_t>(value >> (format.BitsPerSample() - 16));
}

std::vector<EnvelopeColumn> ReferenceEnvelope(const std::vector<unsigned char>& bytes,
                                              const SampleFormat& format, int32_t columns) {
  const int64_t length = static_cast<int64_t>(bytes.size()) / format.BytesPerFrame();
  const int64_t count = std::min<int64_t>(columns, length);
  std::vector<EnvelopeColumn> envelope;
  for (int64_t c = 0; c < count; ++c) {
    int16_t low[2] = {32767, 32767};
    int16_t high[2] = {-32768, -32768};
    for (int64_t f = c * length / count; f < (c + 1) * length / count; ++f) {
      for (int32_t channel = 0; channel < format.channels; ++channel) {
        const int16_t level =
            ReferenceLevel(&bytes[static_cast<size_t>(f * format.BytesPerFrame() +
                                                      channel * format.bytesPerSample)],
                           format);
        const size_t lane = format.channels == 2 ? static_cast<size_t>(channel) : 0;
        low[lane] = std::min(low[lane], level);
        high[lane] = std::max(high[lane], level);
      }
    }
    if (format.channels != 2) {
      low[1] = low[0];
      high[1] = high[0];
    }
    envelope.push_back({low[0], high[0], low[1], high[1]});
  }
  return envelope;
}

// Noise over every byte value (for floats NaNs, infinities and values far past full scale among
// them), with stretches of the values where the scale has its edges.
std::vector<unsigned char> EnvelopeSamples(const SampleFormat& format, size_t frames,
                                           std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<unsigned char> bytes(frames * static_cast<size_t>(format.BytesPerFrame()));
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(byte(random));
  const auto size = static_cast<size_t>(format.bytesPerSample);
  const size_t samples = bytes.size() / size;
  for (size_t i = 0; i < samples / 3; ++i) {
    unsigned char* at = &bytes[i * size];
    if (format.IsFloat()) {
      static constexpr double kEdges[] = {
          0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 1.0 / 65534.0, -1.0 / 65534.0, 0.99998474, 3e38};
      const double value = kEdges[static_cast<size_t>(byte(random)) % std::size(kEdges)];
      if (size == 4) {
        const auto single = static_cast<float>(value);
        std::memcpy(at, &single, 4);
      } else {
        std::memcpy(at, &value, 8);
      }
    } else {
      // The smallest and largest values, and those around a step of the 16-bit scale.
      static constexpr int64_t kEdges[] = {0, 1, -1, 255, 256, -256, -257};
      const int64_t full = format.FullScale();
      const int pick = byte(random) % 9;
      int64_t value = pick == 7 ? full : pick == 8 ? -full - 1 : kEdges[pick];
      if (size == 1) value = std::clamp<int64_t>(value, -128, 127) + 128;
      for (size_t k = 0; k < size; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
    }
  }
  return bytes;
}

struct EnvelopeFormat {
  const char* name;
  SampleFormat format;
};

constexpr EnvelopeFormat kEnvelopeFormats[] = {
    {"u8x1", {SampleKind::kUnsignedInt, 1, 1}}, {"u8x2", {SampleKind::kUnsignedInt, 1, 2}},
    {"s16x1", {SampleKind::kSignedInt, 2, 1}},  {"s16x2", {SampleKind::kSignedInt, 2, 2}},
    {"s16x3", {SampleKind::kSignedInt, 2, 3}},  {"s24x2", {SampleKind::kSignedInt, 3, 2}},
    {"s24x6", {SampleKind::kSignedInt, 3, 6}},  {"s32x1", {SampleKind::kSignedInt, 4, 1}},
    {"s32x2", {SampleKind::kSignedInt, 4, 2}},  {"f32x2", {SampleKind::kFloat, 4, 2}},
    {"f32x5", {SampleKind::kFloat, 4, 5}},      {"f64x1", {SampleKind::kFloat, 8, 1}},
    {"f64x2", {SampleKind::kFloat, 8, 2}},
};

// The envelope from the kernels is the one made a sample at a time, in every format, with every
// instruction set, in memory and read a piece at a time (pieces that end inside columns).
TEST(WindowEnvelope, KernelsGiveTheEnvelopeOfEverySample) {
  std::mt19937 random(23);
  for (const EnvelopeFormat& f : kEnvelopeFormats) {
    for (const size_t frames : {size_t{1}, size_t{133}, size_t{1000}, size_t{4411}}) {
      const std::vector<unsigned char> bytes = EnvelopeSamples(f.format, frames, random);
      const std::vector<EnvelopeColumn> expected = ReferenceEnvelope(bytes, f.format, 400);
      for (const KernelSet set : {KernelSet::kPortable, KernelSet::kSse2, KernelSet::kAvx2}) {
        const test::KernelSetScope kernels(set);
        if (!kernels.Active()) continue;
        SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(frames) + " frames, " +
                     test::KernelSetName(set));
        ASSERT_EQ(WindowEnvelope(bytes, f.format), expected);
        for (const size_t pieceFrames : {size_t{7}, size_t{64}}) {
          std::vector<unsigned char> piece(pieceFrames *
                                           static_cast<size_t>(f.format.BytesPerFrame()));
          PagedWindow window(piece, f.format, static_cast<int32_t>(frames),
                             [&](std::span<unsigned char> to, int32_t first, int32_t) {
                               std::memcpy(to.data(),
                                           &bytes[static_cast<size_t>(f.format.BytesOf(first))],
                                           to.size());
                             });
          ASSERT_EQ(PictureOfWindow(window, 0, 0).columns, expected) << pieceFrames;
        }
      }
    }
  }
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

// 16-bit frames of `channels` channels: every sample +-100 (even frames +, odd ones -), but for
// frames 600 and 601 of channel `loud`, which hold -30000 and +20000.
std::vector<unsigned char> OneLoudChannel(int32_t channels, int32_t loud) {
  const test::FormatLayout layout{SampleKind::kSignedInt, 2, channels, 44100, false, false};
  std::vector<unsigned char> bytes;
  for (int frame = 0; frame < 800; ++frame) {
    for (int32_t c = 0; c < channels; ++c) {
      double value = frame % 2 == 0 ? 100 : -100;
      if (c == loud && frame == 600) value = -30000;
      if (c == loud && frame == 601) value = 20000;
      test::PutSample(bytes, layout, value);
    }
  }
  return bytes;
}

// More than two channels share one lane: each column holds the extremes over every channel, so a
// peak shows whichever channel it is in.
TEST(WindowEnvelope, ALaneOfManyChannelsHoldsTheExtremesOfEveryChannel) {
  struct Case {
    int32_t channels;
    int32_t loud;
  };
  for (const Case c : {Case{.channels = 3, .loud = 0}, Case{.channels = 3, .loud = 2},
                       Case{.channels = 6, .loud = 3}, Case{.channels = 6, .loud = 5},
                       Case{.channels = 1, .loud = 0}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, loud channel " << c.loud);
    const std::vector<unsigned char> bytes = OneLoudChannel(c.channels, c.loud);
    const MemoryWindow window(bytes, {SampleKind::kSignedInt, 2, c.channels});
    const WindowPicture picture = PictureOfWindow(window, 0, 0);
    ASSERT_EQ(picture.columns.size(), 400u);
    // Two frames per column: frames 600 and 601 are column 300.
    EXPECT_EQ(picture.columns[300], (EnvelopeColumn{-30000, 20000, -30000, 20000}));
    EXPECT_EQ(picture.columns[299], (EnvelopeColumn{-100, 100, -100, 100}));
    EXPECT_EQ(picture.columns[301], (EnvelopeColumn{-100, 100, -100, 100}));
  }
}

// Through the job: a 3-channel file is drawn in one lane, and a peak of its last channel shows.
TEST(EndsPicture, AFileOfThreeChannelsIsDrawnWithEveryChannel) {
  const test::FormatLayout layout{SampleKind::kSignedInt, 2, 3, 44100, false, false};
  test::FormatFile file;
  file.layout = layout;
  for (const std::vector<uint8_t>& part :
       {test::SilentAudio(layout, 1000), test::ToneAudio(layout, 199000, 0.01)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  // Frame 50 000, the third channel: +30000 (little-endian 0x7530).
  const size_t at = (50000 * 3 + 2) * 2;
  file.audio[at] = 0x30;
  file.audio[at + 1] = 0x75;
  test::TempDir dir;
  const std::string path = dir.Write("t.wav", file.Bytes());
  TrimSettings settings;
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  test::RecordingHost host;
  TrimJob job(host);

  ASSERT_TRUE(job.PreviewFile(path, settings));

  ASSERT_EQ(host.pictures.size(), 1u);
  const EndsPicture& picture = host.pictures[0];
  EXPECT_EQ(picture.lanes, 1);
  ASSERT_TRUE(picture.start.has_value());
  ASSERT_EQ(picture.start->length, 88192);
  // Frame 50 000 lies in column 50 000 * 400 / 88 192 = 226.
  const EnvelopeColumn column = picture.start->columns.at(226);
  EXPECT_EQ(column.leftMax, 30000);
  EXPECT_EQ(column.rightMax, 30000);
  EXPECT_LT(picture.start->columns.at(225).leftMax, 400);  // the tone is at 1 % of full scale
}

}  // namespace
}  // namespace quorvel
