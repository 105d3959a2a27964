// SPDX-License-Identifier: MIT
// Whole jobs on every taken format: the cuts land where the silence search's rules put them (an
// odd block align keeps the start cut even) and the file holds the model's bytes afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "job/ends_picture.h"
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
using test::FormatModel;

constexpr int64_t kLeadingZeros = 1001;
constexpr int64_t kLeadingQuiet = 121;
constexpr int64_t kToneFrames = 36000;  // 4.5 s at 8 kHz: both 2-second windows fit
constexpr int64_t kTrailingQuiet = 90;
constexpr int64_t kTrailingZeros = 777;

// Samples of one step above silence (integers 1 or -1, floats 1e-5): quiet below the default
// -60 dB threshold unless the format's threshold is too coarse for it.
std::vector<uint8_t> QuietAudio(const FormatLayout& layout, int64_t frames) {
  std::vector<uint8_t> audio;
  const double step = layout.kind == SampleKind::kFloat ? 1e-5 : 1.0;
  for (int64_t i = 0; i < frames * layout.channels; ++i)
    test::PutSample(audio, layout, i % 2 ? step : -step);
  return audio;
}

// Whether QuietAudio frames are quiet: 2 * channels * step^2 below channels times the square of
// the -60 dB level on the format's scale (integers: rounded half to even).
bool QuietIsQuiet(const FormatLayout& layout) {
  if (layout.kind == SampleKind::kFloat) return 2 * 1e-10 < 1e-6;
  const double fullScale = std::ldexp(1.0, 8 * layout.bytesPerSample - 1) - 1;
  // At least 1, so that a zero frame is always quiet.
  const double threshold = std::max(1.0, std::nearbyint(0.001 * fullScale));
  return 2.0 < threshold * threshold;
}

FormatFile SongOf(FormatLayout layout) {
  FormatFile file;
  file.layout = layout;
  auto add = [&file](const std::vector<uint8_t>& more) {
    file.audio.insert(file.audio.end(), more.begin(), more.end());
  };
  add(test::SilentAudio(layout, kLeadingZeros));
  add(QuietAudio(layout, kLeadingQuiet));
  add(test::ToneAudio(layout, kToneFrames, 0.4));
  add(QuietAudio(layout, kTrailingQuiet));
  add(test::SilentAudio(layout, kTrailingZeros));
  file.listBytes = 12;
  file.trailing = {9, 9, 9};
  return file;
}

struct Mode {
  const char* name;
  TrimSettings settings;
};

std::vector<Mode> Modes() {
  TrimSettings analog = test::ShortWindowSettings();
  analog.silenceIsDigital = false;
  return {{"digital", test::ShortWindowSettings()},
          {"compact_normalize_pad", test::EditSettings({.compact = true,
                                                        .truncate = true,
                                                        .normalize = true,
                                                        .endSilence = 3,
                                                        .track2352 = true})},
          {"analog", analog}};
}

class FormatJobs : public testing::TestWithParam<FormatLayout> {};

TEST_P(FormatJobs, CutsExactlyInEveryMode) {
  FormatLayout layout = GetParam();
  layout.sampleRate = 8000;  // small files; the table's rates are opened and edited elsewhere
  const FormatFile file = SongOf(layout);
  const int64_t frames =
      kLeadingZeros + kLeadingQuiet + kToneFrames + kTrailingQuiet + kTrailingZeros;
  const bool oddAlign = layout.BlockAlign() % 2 != 0;
  for (const Mode& mode : Modes()) {
    SCOPED_TRACE(mode.name);
    const TrimSettings& s = mode.settings;
    const bool analog = !s.silenceIsDigital && QuietIsQuiet(layout);
    int64_t startCut = kLeadingZeros + (analog ? kLeadingQuiet : 0);
    if (oddAlign) startCut &= ~int64_t{1};
    const int64_t endPos = frames - kTrailingZeros - (analog ? kTrailingQuiet : 0);

    test::TempDir dir;
    const std::string path = dir.Write("song.wav", file.Bytes());
    test::RecordingHost host;
    TrimJob job(host);
    const test::JobOutcome outcome = test::RunJob(job, path, s);
    ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
    EXPECT_EQ(outcome.plan.startCut, startCut);
    EXPECT_EQ(outcome.plan.endPos, endPos);

    const double target = NormalizeLevels()[s.normalizeLevel];
    FormatModel model = FormatModel::Of(file);
    model.MeasurePeak();
    const bool scale = s.normalize && model.NeedsNormalization(target);
    int64_t pad = int64_t{s.endSilenceLength} * layout.sampleRate / 10;
    if (s.track2352 && (endPos - startCut + pad) % 588 != 0)
      pad += 588 - (endPos - startCut + pad) % 588;
    EXPECT_EQ(outcome.plan.padFrames, pad);
    model.SkipStart(startCut);
    model.CutEnd(frames - endPos);
    model.AppendSilence(pad);
    if (s.compactFile || scale) model.Rewrite(scale, target);
    if (s.truncateFile) model.Truncate();
    model.Commit();
    EXPECT_TRUE(test::ReadFileBytes(path) == model.bytes) << host.EntryText(0);
  }
}

// A window longer than the scan buffer (32 channels of 64-bit floats: 20 MB for 2 seconds at
// 40 kHz) is searched a piece at a time, with the same cuts and bytes as in memory.
TEST(FormatPagedWindow, WideFramesAreSearchedAPieceAtATime) {
  FormatLayout layout{SampleKind::kFloat, 8, 32, 40000, true, false};
  FormatFile file = SongOf(layout);
  const std::vector<uint8_t> more = test::ToneAudio(layout, 4 * 40000, 0.4, 3);
  file.audio.insert(file.audio.begin() + static_cast<std::ptrdiff_t>(
                                             (kLeadingZeros + kLeadingQuiet) * layout.BlockAlign()),
                    more.begin(), more.end());
  const int64_t frames = static_cast<int64_t>(file.audio.size()) / layout.BlockAlign();
  test::TempDir dir;
  const std::string path = dir.Write("song.wav", file.Bytes());
  test::RecordingHost host;
  TrimJob job(host);
  const TrimSettings s = test::ShortWindowSettings();
  const test::JobOutcome outcome = test::RunJob(job, path, s);
  ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
  EXPECT_EQ(outcome.plan.startCut, kLeadingZeros);
  EXPECT_EQ(outcome.plan.endPos, frames - kTrailingZeros);
  FormatModel model = FormatModel::Of(file);
  model.SkipStart(kLeadingZeros);
  model.CutEnd(kTrailingZeros);
  model.Truncate();
  model.Commit();
  EXPECT_TRUE(test::ReadFileBytes(path) == model.bytes);
}

// The picture of the ends: two lanes for stereo, one for one channel and for more, where each
// column holds the extremes over all channels on the 16-bit scale of the picture.
TEST(FormatPicture, LanesFollowTheChannels) {
  for (const int32_t channels : {1, 2, 6}) {
    SCOPED_TRACE(channels);
    FormatLayout layout{SampleKind::kSignedInt, 3, channels, 8000, channels > 2, false};
    const FormatFile file = SongOf(layout);
    test::TempDir dir;
    const std::string path = dir.Write("song.wav", file.Bytes());
    test::RecordingHost host;
    TrimJob job(host);
    ASSERT_TRUE(job.PreviewFile(path, test::ShortWindowSettings()));
    ASSERT_EQ(host.pictures.size(), 1u);
    const EndsPicture& picture = host.pictures[0];
    EXPECT_EQ(picture.lanes, channels == 2 ? 2 : 1);
    ASSERT_TRUE(picture.start);
    const WindowPicture& start = *picture.start;
    // The last column: tone only. Its extremes from the file's samples, 24 bits down to 16.
    const size_t column = start.columns.size() - 1;
    const int64_t first =
        static_cast<int64_t>(column) * start.length / static_cast<int64_t>(start.columns.size());
    int64_t low = 0, high = 0, rightLow = 0, rightHigh = 0;
    bool firstSample = true;
    for (int64_t f = first; f < start.length; ++f) {
      for (int32_t c = 0; c < channels; ++c) {
        const auto s =
            static_cast<int64_t>(test::SampleValue(
                file.audio, static_cast<size_t>(f * layout.BlockAlign() + 3 * c), layout)) >>
            8;
        const bool right = channels == 2 && c == 1;
        int64_t& lo = right ? rightLow : low;
        int64_t& hi = right ? rightHigh : high;
        if (firstSample || (channels == 2 && f == first && c == 1)) {
          lo = hi = s;
        } else {
          lo = std::min(lo, s);
          hi = std::max(hi, s);
        }
        firstSample = false;
      }
    }
    EXPECT_EQ(start.columns[column].leftMin, low);
    EXPECT_EQ(start.columns[column].leftMax, high);
    if (channels == 2) {
      EXPECT_EQ(start.columns[column].rightMin, rightLow);
      EXPECT_EQ(start.columns[column].rightMax, rightHigh);
    } else {
      EXPECT_EQ(start.columns[column].rightMin, low);
      EXPECT_EQ(start.columns[column].rightMax, high);
    }
  }
}

// A file of stretches of `frames` frames whose every sample is +-level of full scale, the signs
// changing from sample to sample (floats: a level of NaN puts a NaN in every sample).
FormatFile EvenFile(const FormatLayout& layout,
                    std::initializer_list<std::pair<int64_t, double>> stretches) {
  FormatFile file;
  file.layout = layout;
  uint32_t state = 7;
  for (const auto& [frames, level] : stretches) {
    const double value =
        layout.kind == SampleKind::kFloat
            ? level
            : std::nearbyint(level * (std::ldexp(1.0, 8 * layout.bytesPerSample - 1) - 1));
    for (int64_t i = 0; i < frames * layout.channels; ++i) {
      state = state * 1103515245u + 12345u;
      test::PutSample(file.audio, layout, (state >> 16) % 2 ? value : -value);
    }
  }
  return file;
}

TrimPlan PlanOf(const FormatFile& file, const TrimSettings& settings) {
  test::TempDir dir;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, dir.Write("a.wav", file.Bytes()), settings);
  EXPECT_TRUE(outcome.accepted) << host.EntryText(0);
  return outcome.plan;
}

TrimSettings AnalogSettings(int32_t level) {
  TrimSettings settings = test::ShortWindowSettings();
  settings.silenceIsDigital = false;
  settings.silenceLevel = level;
  return settings;
}

// The level means the same for every channel count: noise at -51.5 dBFS in every channel is
// below a level of -48 dB (2 * C * 0.00266^2 < C * 0.00398^2), so 1.5 s of it goes at each end
// of a mono file as of a 32-channel one. Summed over the channels against the level's square
// alone, 3 and more channels of it would count as loud and stay.
TEST(FormatAnalogLevel, TheSameNoiseGoesInEveryChannelCount) {
  constexpr int64_t kNoise = 12000;  // 1.5 s at 8 kHz
  constexpr int64_t kLoud = 24000;
  const double noise = std::pow(10.0, -51.5 / 20);
  for (const auto& [kind, bytes] :
       {std::pair{SampleKind::kSignedInt, 2}, std::pair{SampleKind::kSignedInt, 3},
        std::pair{SampleKind::kFloat, 4}}) {
    for (const int32_t channels : {1, 2, 3, 6, 32}) {
      const FormatLayout layout{kind, bytes, channels, 8000, channels > 2, false};
      SCOPED_TRACE(layout.Name());
      const TrimPlan plan =
          PlanOf(EvenFile(layout, {{kNoise, noise}, {kLoud, 0.4}, {kNoise, noise}}),
                 AnalogSettings(3));  // -48 dB
      EXPECT_EQ(plan.startCut, kNoise);
      EXPECT_EQ(plan.endPos, kNoise + kLoud);
    }
  }
}

// A frame with a NaN is loud: a float file that starts with 100 frames of NaN keeps them in
// analog mode (as quiet frames they would be cut with the digital silence before them).
TEST(FormatAnalogLevel, NanFramesAreLoud) {
  for (const int32_t bytes : {4, 8}) {
    for (const int32_t channels : {1, 2, 6}) {
      const FormatLayout layout{SampleKind::kFloat, bytes, channels, 8000, channels > 2, false};
      SCOPED_TRACE(layout.Name());
      const FormatFile file =
          EvenFile(layout, {{100, std::numeric_limits<double>::quiet_NaN()}, {36000, 0.4}});
      EXPECT_EQ(PlanOf(file, AnalogSettings(TrimSettings{}.silenceLevel)).startCut, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FormatJobs, testing::ValuesIn(test::FormatTable()),
                         [](const auto& paramInfo) { return paramInfo.param.Name(); });

}  // namespace
}  // namespace quorvel
