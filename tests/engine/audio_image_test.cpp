// SPDX-License-Identifier: MIT
// The audio image: a file whose audio the caller has read into memory is not read again. Here the
// image holds other samples than the file, so that every read shows where it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kFrames = 1000;

struct ImagedFile {
  test::TempDir dir;
  std::string path;
  Bytes image;  // the file's audio with every sample doubled

  ImagedFile() {
    test::WavBuilder wav;
    wav.frames = test::ToneFrames(kFrames, 100, -100);
    path = dir.Write("a.wav", wav.Bytes());
    wav.frames = test::ToneFrames(kFrames, 200, -200);
    image = test::FrameBytes(wav.frames);
  }
};

int16_t SampleAt(const Bytes& bytes, size_t at) {
  return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
}

TEST(AudioImage, FramesAndThePeakComeFromTheImage) {
  ImagedFile file;
  WavFile wav;
  ASSERT_EQ(wav.Open(file.path), OpenResult::kOk);
  wav.SetAudioImage(file.image);
  Bytes frames(40);
  wav.ReadFrameBytes(frames, 500, 10);
  EXPECT_EQ(SampleAt(frames, 0), 200);
  EXPECT_EQ(SampleAt(frames, 2), -200);
  wav.MeasurePeak();
  EXPECT_EQ(wav.Peak(), 200);
  wav.CloseUnchanged();
}

// What the image does not hold (here its second half) is read from the file, also within one read.
TEST(AudioImage, AReadPastTheImageTakesTheRestFromTheFile) {
  ImagedFile file;
  WavFile wav;
  ASSERT_EQ(wav.Open(file.path), OpenResult::kOk);
  wav.SetAudioImage(std::span(file.image).first(kFrames * 2));  // frames 0 to 499
  Bytes frames(40);
  wav.ReadFrameBytes(frames, 495, 10);
  EXPECT_EQ(SampleAt(frames, 4 * 4), 200);  // frame 499
  EXPECT_EQ(SampleAt(frames, 5 * 4), 100);  // frame 500
  wav.CloseUnchanged();
}

// The rewrite reads its source from the image; zero frames appended over the dropped end are laid
// into it as they are written, so that the pass moves zeros, not the dropped audio.
TEST(AudioImage, TheRewriteReadsTheImageWithTheAppendedZeroFrames) {
  ImagedFile file;
  WavFile wav;
  ASSERT_EQ(wav.Open(file.path), OpenResult::kOk);
  wav.SetAudioImage(file.image);
  wav.SkipStart(100);
  wav.CutEnd(300);
  wav.AppendSilence(200);  // over frames 700 to 899 of the file and of the image
  wav.SetPassBlockFrames(128);
  wav.RewriteData(false, 1.0);
  wav.Commit();
  const Bytes after = test::ReadFileBytes(file.path);
  ASSERT_GE(after.size(), 44u + 800 * 4);
  EXPECT_EQ(SampleAt(after, 44), 200) << "the first frame kept, from the image";
  EXPECT_EQ(SampleAt(after, 44 + 599 * 4), 200) << "the last frame kept";
  EXPECT_EQ(SampleAt(after, 44 + 600 * 4), 0) << "the first zero frame appended";
  EXPECT_EQ(SampleAt(after, 44 + 799 * 4 + 2), 0) << "the last zero frame appended";
  EXPECT_EQ(file.image[700 * 4], 0) << "the zero frames were laid into the image";
}

}  // namespace
}  // namespace quorvel
