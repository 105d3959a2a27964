// SPDX-License-Identifier: MIT
// The loudness meter against independent meters: ffmpeg's ebur128 filter (its own BS.1770 code,
// its true peak from a resampling to 192 kHz) and loudgain (libebur128 behind ffmpeg's decoders)
// read the same integrated loudness within 0.1 LU and the same true peak within 0.1 dB, on
// programmes made here in 16-bit, 24-bit and float, mono, stereo and 5.1. A meter that is not
// installed is skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/loudness_meter.h"
#include "engine/loudness_pass.h"
#include "support/format_wav.h"
#include "support/loudness_signals.h"
#include "support/temp_dir.h"
#include "tool_loudness.h"
#include "tool_run.h"

namespace quorvel {
namespace {

using test::FormatLayout;
using test::Signal;

constexpr uint32_t kRate = 48000;

struct Programme {
  std::string name;
  FormatLayout layout;
  Signal signal;
  MonoMeasure mono = MonoMeasure::kSingleChannel;
  std::string ffmpegOptions = "";
  // loudgain clips float samples above full scale and knows no dual mono.
  bool loudgainReadsIt = true;
};

void PrintTo(const Programme& programme, std::ostream* os) {
  *os << programme.name;
}

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels) {
  // 5.1 with its mask (FL FR FC LFE BL BR), as ffmpeg and loudgain read it.
  return {kind, bytes, channels, kRate, channels > 2, false};
}

// Something like music: a few notes over a soft noise bed, louder in some channels.
Signal Music(double level) {
  const Signal bed = test::LowNoise(0.2, 17, kRate);
  return [level, bed](int64_t i, int32_t c) {
    const double t = static_cast<double>(i) / kRate;
    const double notes = 0.5 * std::sin(2 * std::numbers::pi * 220 * t) +
                         0.3 * std::sin(2 * std::numbers::pi * 660 * t + c) +
                         0.2 * std::sin(2 * std::numbers::pi * 3520 * t) * std::sin(t * 3);
    return level * (notes * (1.0 - 0.1 * c) + bed(i, c));
  };
}

// A change of level, so that the gates have work: 3 s loud, 3 s 20 dB down, 3 s loud.
Signal Gated(Signal loud) {
  return [loud](int64_t i, int32_t c) {
    const bool down = i >= 3 * kRate && i < 6 * kRate;
    return loud(i, c) * (down ? 0.1 : 1.0);
  };
}

std::vector<Programme> Programmes() {
  const SampleKind s = SampleKind::kSignedInt;
  const SampleKind f = SampleKind::kFloat;
  return {
      {.name = "SineS16Stereo",
       .layout = Layout(s, 2, 2),
       .signal = test::Sine(-20, 997, kRate, {0, 1})},
      {.name = "NoiseS24Stereo",
       .layout = Layout(s, 3, 2),
       .signal = Gated(test::LowNoise(0.5, 1, kRate))},
      {.name = "MusicF32Stereo", .layout = Layout(f, 4, 2), .signal = Gated(Music(0.8))},
      {.name = "OverFullScaleF32Stereo",
       .layout = Layout(f, 4, 2),
       .signal = test::Sine(1.0, 997, kRate, {0, 1}),
       .loudgainReadsIt = false},
      {.name = "MusicS16Mono", .layout = Layout(s, 2, 1), .signal = Music(0.7)},
      {.name = "MusicS16DualMono",
       .layout = Layout(s, 2, 1),
       .signal = Music(0.7),
       .mono = MonoMeasure::kDualMono,
       .ffmpegOptions = ":dualmono=true",
       .loudgainReadsIt = false},
      {.name = "NoiseF64Mono",
       .layout = Layout(f, 8, 1),
       .signal = Gated(test::LowNoise(0.3, 2, kRate))},
      {.name = "MusicS24FivePointOne", .layout = Layout(s, 3, 6), .signal = Gated(Music(0.6))},
      {.name = "NoiseS16FivePointOne",
       .layout = Layout(s, 2, 6),
       .signal = test::LowNoise(0.4, 3, kRate)},
      {.name = "SineF32FivePointOne",
       .layout = Layout(f, 4, 6),
       .signal = test::Sine(-18, 997, kRate, {0, 2, 4})},
  };
}

class LoudnessMeters : public testing::TestWithParam<Programme> {
 protected:
  void SetUp() override {
    const Programme& programme = GetParam();
    path_ = dir_.Write(
        "in.wav", test::FileBytes(programme.layout,
                                  test::AudioOf(programme.layout, 9 * kRate, programme.signal)));
    LoudnessPassOptions options;
    options.mono = programme.mono;
    reading_ = test::MeasureBytes(test::ReadFileBytes(path_), options);
    ASSERT_TRUE(std::isfinite(reading_.integratedLufs));
  }

  test::TempDir dir_;
  std::string path_;
  LoudnessReading reading_;
};

TEST_P(LoudnessMeters, FfmpegReadsTheSameLoudnessAndTruePeak) {
  if (!test::Installed("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const test::ToolRun run =
      test::RunTool(dir_.Path(), test::FfmpegLoudnessCommand("in.wav", GetParam().ffmpegOptions));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::optional<test::ToolLoudness> read = test::FfmpegLoudnessIn(run.output);
  ASSERT_TRUE(read) << run.output;
  EXPECT_NEAR(reading_.integratedLufs, read->lufs, 0.1);
  EXPECT_NEAR(LevelDb(reading_.truePeak), read->truePeak, 0.1);
}

TEST_P(LoudnessMeters, LoudgainReadsTheSameLoudnessAndTruePeak) {
  if (!test::Installed("loudgain")) GTEST_SKIP() << "loudgain is not installed";
  if (!GetParam().loudgainReadsIt) GTEST_SKIP() << "loudgain does not read this programme as is";
  const test::ToolRun run = test::RunTool(dir_.Path(), "loudgain in.wav");
  ASSERT_EQ(run.status, 0) << run.output;
  const std::optional<test::ToolLoudness> read = test::LoudgainLoudnessIn(run.output);
  ASSERT_TRUE(read) << run.output;
  EXPECT_NEAR(reading_.integratedLufs, read->lufs, 0.1);
  EXPECT_NEAR(LevelDb(reading_.truePeak), read->truePeak, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Programmes, LoudnessMeters, testing::ValuesIn(Programmes()),
                         [](const testing::TestParamInfo<Programme>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace quorvel
