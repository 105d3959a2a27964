// SPDX-License-Identifier: MIT
// Files past 2 GiB: a RIFF file up to 4 GiB and an RF64 file of more than 2^31 frames are
// trimmed in place (sparse fixtures: only the ends hold audio), their headers count the audio in
// 64 bits, and a plan that would take a RIFF file to 4 GiB is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::FormatFile;
using test::FormatLayout;

constexpr int64_t kLeadingZeros = 1000;
constexpr int64_t kTrailingZeros = 500;
constexpr int64_t kToneFrames = 20000;  // 2.5 s at 8 kHz: a 2-second window at each end

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteAt(const std::string& path, int64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(at);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A file of `frames` frames: silence and a tone at each end, a hole (zero bytes) between.
std::string WriteSparse(const test::TempDir& dir, const FormatLayout& layout, int64_t frames) {
  FormatFile file;
  file.layout = layout;
  file.audio = test::SilentAudio(layout, kLeadingZeros);
  const std::vector<uint8_t> tone = test::ToneAudio(layout, kToneFrames, 0.5);
  file.audio.insert(file.audio.end(), tone.begin(), tone.end());
  std::vector<uint8_t> bytes = file.Bytes();
  const int64_t offset = file.DataOffset();
  const int64_t audioBytes = frames * layout.BlockAlign();
  if (layout.rf64) {
    PutLe(bytes, 20, static_cast<uint64_t>(offset + audioBytes - 8), 8);
    PutLe(bytes, 28, static_cast<uint64_t>(audioBytes), 8);
    PutLe(bytes, 36, static_cast<uint64_t>(frames), 8);
  } else {
    PutLe(bytes, 4, static_cast<uint64_t>(offset + audioBytes - 8), 4);
    PutLe(bytes, static_cast<size_t>(offset - 4), static_cast<uint64_t>(audioBytes), 4);
  }
  const std::string path = dir.Write("big.wav", bytes);
  std::filesystem::resize_file(path, static_cast<uintmax_t>(offset + audioBytes));
  std::vector<uint8_t> end = test::ToneAudio(layout, kToneFrames, 0.5, 7);
  const std::vector<uint8_t> silence = test::SilentAudio(layout, kTrailingZeros);
  end.insert(end.end(), silence.begin(), silence.end());
  WriteAt(path, offset + (frames - kToneFrames - kTrailingZeros) * layout.BlockAlign(), end);
  return path;
}

struct BigCase {
  const char* name;
  FormatLayout layout;
  int64_t frames;
};

class LargeFile : public testing::TestWithParam<BigCase> {};

TEST_P(LargeFile, IsTrimmedInPlaceAndCountedIn64Bits) {
  const BigCase& c = GetParam();
  test::TempDir dir;
  const std::string path = WriteSparse(dir, c.layout, c.frames);
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, test::ShortWindowSettings());
  ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
  EXPECT_EQ(outcome.frames, c.frames);
  EXPECT_EQ(outcome.plan.startCut, kLeadingZeros);
  EXPECT_EQ(outcome.plan.endPos, c.frames - kTrailingZeros);

  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  const int64_t kept = c.frames - kLeadingZeros - kTrailingZeros;
  EXPECT_EQ(wav.Frames(), kept);
  EXPECT_EQ(wav.BytesAfterData(), 0);  // truncated right after the audio
  const int64_t end = wav.DataOffset() + kept * c.layout.BlockAlign();
  wav.CloseUnchanged();
  EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(end));
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> head(48);
  file.read(reinterpret_cast<char*>(head.data()), 48);
  const auto le = [&head](size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t{head[at + i]} << (8 * i);
    return value;
  };
  if (c.layout.rf64) {
    EXPECT_EQ(le(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le(20, 8), static_cast<uint64_t>(end - 8));
    EXPECT_EQ(le(28, 8), static_cast<uint64_t>(kept * c.layout.BlockAlign()));
    EXPECT_EQ(le(36, 8), static_cast<uint64_t>(kept));
  } else {
    EXPECT_EQ(le(4, 4), static_cast<uint64_t>(end - 8));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargeFile,
    testing::Values(
        // 16-bit stereo RIFF of 3.5 GiB.
        BigCase{"Riff3_5GiB", {SampleKind::kSignedInt, 2, 2, 8000, false, false}, 940000000},
        // 8-bit mono RF64 of 2.4 G frames: more frames than a signed 32-bit count holds.
        BigCase{"Rf64MoreFramesThan2To31",
                {SampleKind::kUnsignedInt, 1, 1, 8000, false, true},
                2400000000},
        // 24-bit 5.1 RF64 of 5 GiB (odd frame size but even, here 18 bytes).
        BigCase{"Rf64FiveGiB", {SampleKind::kSignedInt, 3, 6, 8000, true, true}, 300000000}),
    [](const auto& param) { return std::string(param.param.name); });

// End silence that would take a RIFF file to 4 GiB: refused before anything is written.
TEST(LargeFileLimit, PaddingToFourGiBIsRefusedBeforeWriting) {
  test::TempDir dir;
  const FormatLayout layout{SampleKind::kSignedInt, 2, 2, 8000, false, false};
  const int64_t frames = (int64_t{1} << 32) / 4 - 300;  // the audio ends 1 156 bytes below 4 GiB
  const std::string path = WriteSparse(dir, layout, frames);
  const auto size = std::filesystem::file_size(path);
  TrimSettings s = test::ShortWindowSettings();
  s.trimEnd = false;
  s.endSilenceLength = 20;  // 16 000 frames
  test::RecordingHost host;
  TrimJob job(host);
  EXPECT_FALSE(job.AnalyzeFile(path, s));
  EXPECT_EQ(host.EntryText(0).rfind("big.wav - Unsuported WAV file!\n", 0), 0u)
      << host.EntryText(0);
  EXPECT_FALSE(job.Busy());
  EXPECT_EQ(std::filesystem::file_size(path), size);
  s.endSilenceLength = 0;
  EXPECT_TRUE(job.PreviewFile(path, s));
  EXPECT_EQ(job.Plan().frames, frames);
}

}  // namespace
}  // namespace quorvel
