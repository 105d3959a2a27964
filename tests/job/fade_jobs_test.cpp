// SPDX-License-Identifier: MIT
// Whole jobs with fades at the cuts: where the cut leaves the audio on a frame that is not zero,
// its first and last FadeLength milliseconds (at most half of it) are faded with the raised
// cosine, worked out here in long double apart from the engine, after the compaction and the
// scaling, before the end silence; a cut that lands in digital silence is not faded, a file that
// needs no change keeps every byte, and the report says what was faded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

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

constexpr uint32_t kRate = 8000;  // 20 ms are 160 frames
constexpr SampleKind kU = SampleKind::kUnsignedInt;
constexpr SampleKind kS = SampleKind::kSignedInt;
constexpr SampleKind kF = SampleKind::kFloat;

// Frame i of a fade of n frames (0 next to the cut) by (1 - cos(pi * (i + 1) / (n + 1))) / 2:
// integers by that gain in units of 2^-30 rounded to the nearest, each sample to the nearest
// integer, halves away from zero; floats in double, rounded to their size.
double FadedByRule(double s, int64_t i, int64_t n, const FormatLayout& layout) {
  const long double angle = std::numbers::pi_v<long double> * (i + 1) / (n + 1);
  if (layout.kind == kF) {
    const double gain = (1.0 - std::cos(std::numbers::pi * (i + 1) / (n + 1))) / 2.0;
    return layout.bytesPerSample == 4 ? static_cast<float>(s * gain) : s * gain;
  }
  const long double gain = std::llround((1.0L - std::cos(angle)) / 2.0L * 1073741824.0L);
  return static_cast<double>(std::llround(static_cast<long double>(s) * gain / 1073741824.0L));
}

void PutValue(std::vector<uint8_t>& bytes, size_t at, const FormatLayout& layout, double value) {
  if (layout.kind == kF) {
    if (layout.bytesPerSample == 4) {
      const auto f = static_cast<float>(value);
      std::memcpy(bytes.data() + at, &f, 4);
    } else {
      std::memcpy(bytes.data() + at, &value, 8);
    }
    return;
  }
  const auto bits =
      static_cast<uint64_t>(static_cast<int64_t>(value) + (layout.bytesPerSample == 1 ? 128 : 0));
  for (int i = 0; i < layout.bytesPerSample; ++i)
    bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The model's audio faded in over its first `in` frames and out over the last `out` of the
// `kept` frames the cuts left.
void FadeModel(FormatModel& model, int64_t kept, int64_t in, int64_t out) {
  const FormatLayout& layout = model.layout;
  const auto fade = [&](int64_t frame, int64_t index, int64_t n) {
    for (int32_t c = 0; c < layout.channels; ++c) {
      const auto at = static_cast<size_t>(model.dataOffset + frame * layout.BlockAlign() +
                                          c * layout.bytesPerSample);
      PutValue(model.bytes, at, layout,
               FadedByRule(test::SampleValue(model.bytes, at, layout), index, n, layout));
    }
  };
  for (int64_t i = 0; i < in; ++i) fade(i, i, in);
  for (int64_t i = 0; i < out; ++i) fade(kept - 1 - i, i, out);
}

// Quiet noise (never a zero frame), the tone, quiet noise: analog silence below -30 dB cuts at
// the tone, on frames that are not zero. Or zeros in place of the noise.
FormatFile SongOf(const FormatLayout& layout, int64_t lead, int64_t tone, int64_t tail,
                  bool zeros) {
  FormatFile file;
  file.layout = layout;
  const auto quiet = [&](int64_t frames, uint32_t seed) {
    return zeros ? test::SilentAudio(layout, frames) : test::ToneAudio(layout, frames, 0.002, seed);
  };
  for (const std::vector<uint8_t>& part :
       {quiet(lead, 3), test::ToneAudio(layout, tone, 0.4, 1), quiet(tail, 5)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  return file;
}

struct FadeCase {
  std::string name;
  FormatLayout layout;
  int64_t lead = 9000;
  int64_t tone = 20000;
  int64_t tail = 9000;
  bool zeros = false;  // digital silence around the tone instead of noise
  int32_t fade = 20;
  int32_t margin = 0;
  test::EditChoices edit{.truncate = true};
  int32_t fadeIn = 160;  // the frames expected; -1: half the kept audio
  int32_t fadeOut = 160;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
  *os << c.name;
}

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels) {
  return {kind, bytes, channels, kRate, channels > 2, false};
}

class FadeJobs : public testing::TestWithParam<FadeCase> {};

TEST_P(FadeJobs, TheKeptAudioIsFadedAtItsCuts) {
  const FadeCase& c = GetParam();
  const FormatFile file = SongOf(c.layout, c.lead, c.tone, c.tail, c.zeros);
  test::TempDir dir;
  const std::string path = dir.Write("song.wav", file.Bytes());
  TrimSettings settings = test::EditSettings(c.edit);
  settings.silenceIsDigital = c.zeros;
  settings.silenceLevel = 0;  // -30 dB
  settings.fadeLength = c.fade;
  settings.keepMargin = c.margin;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, settings);
  ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
  const TrimPlan& plan = outcome.plan;
  const auto half = static_cast<int32_t>((plan.endPos - plan.startCut) / 2);
  const int32_t in = c.fadeIn < 0 ? half : c.fadeIn;
  const int32_t out = c.fadeOut < 0 ? half : c.fadeOut;
  EXPECT_EQ(plan.edit.fade, (FadePlan{in, out}));
  if (c.fadeIn < 0) {
    EXPECT_LT(half, 160) << "the fades would overlap";
  }

  FormatModel model = FormatModel::Of(file);
  model.MeasurePeak();
  const double target = NormalizeLevels()[settings.normalizeLevel];
  const bool scale = settings.normalize && model.NeedsNormalization(target);
  model.SkipStart(plan.startCut);
  model.CutEnd(plan.EndCut());
  model.AppendSilence(plan.padFrames);
  if ((settings.compactFile && plan.startCut > 0) || scale) model.Rewrite(scale, target);
  if (settings.truncateFile) model.Truncate();
  model.Commit();
  FadeModel(model, plan.endPos - plan.startCut, in, out);
  EXPECT_TRUE(test::ReadFileBytes(path) == model.bytes) << host.EntryText(0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FadeJobs,
    testing::Values(
        FadeCase{.name = "S16Stereo", .layout = Layout(kS, 2, 2)},
        // Frames of 3 bytes: the start cut is even, the fade starts there.
        FadeCase{.name = "S24MonoOddFrames", .layout = Layout(kS, 3, 1)},
        FadeCase{.name = "U8Stereo", .layout = Layout(kU, 1, 2)},
        FadeCase{.name = "F32SixChannelsCompactNormalize",
                 .layout = Layout(kF, 4, 6),
                 .edit = {.compact = true, .truncate = true, .normalize = true}},
        FadeCase{.name = "F64StereoNormalizedInPlaceKeptStart",
                 .layout = Layout(kF, 8, 2),
                 .edit = {.normalize = true, .keepStart = true},
                 .fadeIn = 0},
        // The fades end where the cut audio ends; the end silence and the sectors follow them.
        FadeCase{.name = "S32StereoNormalizeEndSilenceSectors",
                 .layout = Layout(kS, 4, 2),
                 .edit = {.truncate = true, .normalize = true, .endSilence = 3, .track2352 = true}},
        // Kept audio of about 150 frames (the noise within the 2-second windows, the file as long
        // as both): each fade takes half of it.
        FadeCase{.name = "ShortKeptAudio",
                 .layout = Layout(kS, 2, 2),
                 .lead = 15900,
                 .tone = 150,
                 .tail = 15950,
                 .fadeIn = -1,
                 .fadeOut = -1},
        // A cut at a zero run: the kept audio starts on a frame that is not zero, so it is faded
        // too; with a margin the cut lands in the zeros, and nothing is.
        FadeCase{.name = "DigitalCut",
                 .layout = Layout(kS, 2, 2),
                 .zeros = true,
                 .fade = 5,
                 .fadeIn = 40,
                 .fadeOut = 40},
        FadeCase{.name = "MarginInDigitalSilence",
                 .layout = Layout(kS, 2, 2),
                 .zeros = true,
                 .margin = 50,
                 .fadeIn = 0,
                 .fadeOut = 0}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// A file without silence at its ends needs no change: with fades asked for, it keeps every byte.
TEST(FadeJobsNothingToDo, AFileWithoutCutsKeepsEveryByte) {
  const FormatLayout layout = Layout(kS, 3, 2);
  FormatFile file;
  file.layout = layout;
  file.audio = test::ToneAudio(layout, 40000, 0.4, 1);
  test::TempDir dir;
  const std::vector<uint8_t> bytes = file.Bytes();
  const std::string path = dir.Write("song.wav", bytes);
  TrimSettings settings = test::EditSettings({.truncate = true, .fade = 20});
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, settings);
  ASSERT_TRUE(outcome.accepted);
  EXPECT_EQ(outcome.plan.edit.fade, FadePlan{});
  EXPECT_TRUE(outcome.plan.nothingChanged);
  EXPECT_TRUE(test::ReadFileBytes(path) == bytes);
}

// The line of our own, in the words of a run and of a preview: milliseconds with one decimal.
TEST(FadeJobsReport, SaysWhatIsFaded) {
  const FormatLayout layout = Layout(kS, 2, 2);
  const FormatFile file = SongOf(layout, 9000, 20000, 9000, false);
  test::TempDir dir;
  const std::string path = dir.Write("song.wav", file.Bytes());
  const struct {
    bool keepStart;
    bool keepEnd;
    const char* run;
    const char* preview;
  } cases[] = {
      {false, false,
       "The audio has been faded in over its first 20.0 ms (160 samples) and out over its last "
       "20.0 ms (160 samples).",
       "The audio would be faded in over its first 20.0 ms (160 samples) and out over its last "
       "20.0 ms (160 samples)."},
      {true, false, "The audio has been faded out over its last 20.0 ms (160 samples).",
       "The audio would be faded out over its last 20.0 ms (160 samples)."},
      {false, true, "The audio has been faded in over its first 20.0 ms (160 samples).",
       "The audio would be faded in over its first 20.0 ms (160 samples)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    TrimSettings settings = test::EditSettings(
        {.truncate = true, .keepEnd = c.keepEnd, .keepStart = c.keepStart, .fade = 20});
    test::RecordingHost host;
    TrimJob job(host);
    ASSERT_TRUE(job.PreviewFile(path, settings));
    const std::vector<std::string> previewed = host.entries.back().details;
    EXPECT_NE(std::find(previewed.begin(), previewed.end(), c.preview), previewed.end());
    const std::string copy = dir.Write("copy.wav", file.Bytes());
    test::RunJob(job, copy, settings);
    const std::vector<std::string> ran = host.entries.back().details;
    EXPECT_NE(std::find(ran.begin(), ran.end(), c.run), ran.end()) << host.EntryText(1);
  }
}

}  // namespace
}  // namespace quorvel
