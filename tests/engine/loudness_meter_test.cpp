// SPDX-License-Identifier: MIT
// The loudness meter and its pass over a WAV file: the readings the standard gives for its own
// test signals, the same readings for every sample format and for any number of threads, and
// the file read as it is (or as a scaling would leave it) without being changed.

#include "engine/loudness_meter.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/loudness_pass.h"
#include "engine/wav_file.h"
#include "platform/io_error.h"
#include "support/format_wav.h"
#include "support/loudness_signals.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::AudioOf;
using test::FileBytes;
using test::FormatFile;
using test::FormatLayout;
using test::Noise;
using test::Signal;
using test::Sine;

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr uint32_t kRate = 48000;

int64_t Seconds(double seconds, uint32_t rate) {
  return static_cast<int64_t>(seconds * rate);
}

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels, uint32_t rate = kRate) {
  return {kind, bytes, channels, rate, false, false};
}

FormatLayout S16(int32_t channels, uint32_t rate = kRate) {
  return Layout(SampleKind::kSignedInt, 2, channels, rate);
}

LoudnessPassOptions Options(MonoMeasure mono = MonoMeasure::kSingleChannel, int32_t threads = 1) {
  LoudnessPassOptions options;
  options.mono = mono;
  options.threads = threads;
  return options;
}

LoudnessReading MeasureBytes(const std::vector<uint8_t>& bytes,
                             const LoudnessPassOptions& options = Options()) {
  return test::MeasureBytes(bytes, options);
}

LoudnessReading Measure(const FormatLayout& layout, int64_t frames, const Signal& signal,
                        const LoudnessPassOptions& options = Options()) {
  return MeasureBytes(FileBytes(layout, AudioOf(layout, frames, signal)), options);
}

// BS.1770-4: a 0 dB FS 1 kHz sine in one front channel reads -3.01 LKFS; each further channel
// of weight G adds 10 log10(G) of its power. EBU Tech 3341 checks the meter with a stereo sine
// of -23 dBFS on both channels, which reads -23.0 LUFS.
TEST(LoudnessMeter, ReadsTheStandardsOwnSines) {
  constexpr double kOneChannel = -3.01;  // a 0 dBFS sine in one channel of weight 1.0
  const double surround = 10 * std::log10(1.41);
  struct Case {
    std::string name;
    int32_t channels;
    std::vector<int32_t> sounding;
    double dbfs;
    MonoMeasure mono;
    double lufs;
  };
  const MonoMeasure single = MonoMeasure::kSingleChannel;
  const Case cases[] = {
      {"stereo at -23 dBFS (Tech 3341 case 1)", 2, {0, 1}, -23.0, single, -23.0},
      {"stereo at -20 dBFS", 2, {0, 1}, -20.0, single, -20.0 + kOneChannel + 3.01},
      {"left only at -20 dBFS", 2, {0}, -20.0, single, -20.0 + kOneChannel},
      {"mono at -20 dBFS", 1, {0}, -20.0, single, -20.0 + kOneChannel},
      {"mono at -20 dBFS as dual mono",
       1,
       {0},
       -20.0,
       MonoMeasure::kDualMono,
       -20.0 + kOneChannel + 3.01},
      {"5.1, left surround only", 6, {4}, -20.0, single, -20.0 + kOneChannel + surround},
      {"5.1, L R C", 6, {0, 1, 2}, -20.0, single, -20.0 + kOneChannel + 10 * std::log10(3.0)},
      {"5.1, LFE only", 6, {3}, -20.0, single, kMinusInfinity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FormatLayout layout = S16(c.channels);
    const LoudnessReading reading =
        Measure(layout, Seconds(10, kRate), Sine(c.dbfs, 997, kRate, c.sounding), Options(c.mono));
    if (std::isinf(c.lufs)) {
      EXPECT_EQ(reading.integratedLufs, c.lufs);
    } else {
      EXPECT_NEAR(reading.integratedLufs, c.lufs, 0.05);
    }
    // A 997 Hz sine has no peak between its samples worth speaking of.
    EXPECT_NEAR(LevelDb(reading.samplePeak), c.dbfs, 0.01);
    EXPECT_NEAR(LevelDb(reading.truePeak), c.dbfs, 0.02);
  }
}

// A sine at a quarter of the rate, 45 degrees off the samples: every sample is at 1/sqrt(2) of
// its peak, which lies halfway between two samples, where the 4x oversampling looks (the
// library's short interpolating filter reads such a sine about 0.1 dB high).
TEST(LoudnessMeter, TruePeakFindsThePeakBetweenTheSamples) {
  const LoudnessReading reading = Measure(
      S16(2), Seconds(5, kRate), Sine(-6.0, kRate / 4.0, kRate, {0, 1}, std::numbers::pi / 4));
  EXPECT_NEAR(LevelDb(reading.samplePeak), -6.0 - 3.01, 0.01);
  EXPECT_NEAR(LevelDb(reading.truePeak), -6.0, 0.2);
}

TEST(LoudnessMeter, TheGatesLeaveOutSilenceAndTheQuietParts) {
  const int64_t half = Seconds(10, kRate);
  const auto twoParts = [&](double first, double second) {
    return test::Then(Sine(first, 997, kRate, {0, 1}), half, Sine(second, 997, kRate, {0, 1}));
  };
  const Signal thenSilence = test::Then(Sine(-20, 997, kRate, {0, 1}), half, test::Silence());
  // Blocks of 400 ms every 100 ms: 97 lie wholly in the first 10 s, three more overlap it by
  // 3/4, 1/2 and 1/4. Digital silence is below the absolute gate (-70 LUFS), and so is a part 30
  // LU below the rest under the relative gate (-10 LU): the 97 blocks and the three count.
  const double straddled = -20.0 + 10 * std::log10((97 + 0.75 + 0.5 + 0.25) / 100);
  EXPECT_NEAR(Measure(S16(2), 2 * half, thenSilence).integratedLufs, straddled, 0.01);
  EXPECT_NEAR(Measure(S16(2), 2 * half, twoParts(-20, -50)).integratedLufs, straddled, 0.01);
  // 6 LU below: over the relative gate, so both halves count, power for power.
  EXPECT_NEAR(Measure(S16(2), 2 * half, twoParts(-20, -26)).integratedLufs,
              -20.0 + 10 * std::log10((1 + std::pow(10.0, -0.6)) / 2), 0.01);
}

// A gating block is 400 ms: audio shorter than one block has no loudness.
TEST(LoudnessMeter, AudioShorterThanOneGatingBlockHasNoLoudness) {
  const Signal sine = Sine(-20, 997, kRate, {0, 1});
  const int64_t block = kRate * 4 / 10;
  EXPECT_EQ(Measure(S16(2), block - 1, sine).integratedLufs, kMinusInfinity);
  EXPECT_NEAR(Measure(S16(2), block, sine).integratedLufs, -20.0, 0.05);
  const LoudnessReading empty = Measure(S16(2), 0, sine);
  EXPECT_EQ(empty.integratedLufs, kMinusInfinity);
  EXPECT_EQ(empty.truePeak, 0.0);
}

TEST(LoudnessMeter, EveryFormatReadsTheSameSignal) {
  struct Case {
    FormatLayout layout;
    double tolerance;  // LU and dB: what the format's steps leave of the signal
  };
  const Case cases[] = {
      {Layout(SampleKind::kUnsignedInt, 1, 2), 0.05}, {Layout(SampleKind::kSignedInt, 2, 2), 0.01},
      {Layout(SampleKind::kSignedInt, 3, 2), 0.01},   {Layout(SampleKind::kSignedInt, 4, 2), 0.01},
      {Layout(SampleKind::kFloat, 4, 2), 0.01},       {Layout(SampleKind::kFloat, 8, 2), 0.01},
  };
  const Signal left = Sine(-10, 997, kRate, {0});
  const Signal right = Sine(-16, 3000, kRate, {1}, 1.0);
  const Signal signal = [=](int64_t i, int32_t c) { return left(i, c) + right(i, c); };
  // Each channel alone: its level - 3.01 (the K-weighting of 3 kHz adds some 2.5 dB more).
  const double expected = 10 * std::log10(std::pow(10.0, -1.301) + std::pow(10.0, -1.901));
  const double doubles =
      Measure(Layout(SampleKind::kFloat, 8, 2), Seconds(5, kRate), signal).integratedLufs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.Name());
    const LoudnessReading reading = Measure(c.layout, Seconds(5, kRate), signal);
    EXPECT_GT(reading.integratedLufs, expected);
    EXPECT_LT(reading.integratedLufs, expected + 2.5);
    EXPECT_NEAR(reading.integratedLufs, doubles, c.tolerance);
    EXPECT_NEAR(LevelDb(reading.truePeak), -10.0, c.tolerance + 0.02);
  }
}

// The library itself, fed the whole stream in one pass with the loudness and the peaks measured
// by one state: what the meter must give, whatever its blocks and threads.
LoudnessReading OnePassOfTheLibrary(const std::vector<int16_t>& samples, int32_t channels,
                                    uint32_t rate) {
  ebur128_state* state =
      ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  if (channels == 1) ebur128_set_channel(state, 0, EBUR128_CENTER);
  ebur128_add_frames_short(state, samples.data(), samples.size() / static_cast<size_t>(channels));
  LoudnessReading reading;
  ebur128_loudness_global(state, &reading.integratedLufs);
  for (int32_t c = 0; c < channels; ++c) {
    double peak = 0.0;
    ebur128_true_peak(state, static_cast<unsigned>(c), &peak);
    reading.truePeak = std::max(reading.truePeak, peak);
    ebur128_sample_peak(state, static_cast<unsigned>(c), &peak);
    reading.samplePeak = std::max(reading.samplePeak, peak);
  }
  ebur128_destroy(&state);
  return reading;
}

void ExpectSameBits(const LoudnessReading& reading, const LoudnessReading& expected) {
  EXPECT_EQ(reading.integratedLufs, expected.integratedLufs);
  EXPECT_EQ(reading.truePeak, expected.truePeak);
  EXPECT_EQ(reading.samplePeak, expected.samplePeak);
}

TEST(LoudnessMeter, BlocksAndThreadsGiveTheReadingsOfOnePassOverTheWholeStream) {
  // The rates of the library's three peak filters: 4x, 2x, none.
  for (const uint32_t rate : {44100u, 96000u, 192000u}) {
    for (const int32_t channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channels");
      // Noise, then a quarter-rate sine whose peaks lie between its samples: there, an output
      // of the interpolator that missed some of the frames before it would come out higher.
      const Signal signal =
          test::Then(Noise(0.2, rate + static_cast<uint32_t>(channels)), Seconds(2, rate),
                     Sine(-1, rate / 4.0, rate, {0, 1}, std::numbers::pi / 4));
      std::vector<int16_t> samples;
      for (int64_t i = 0; i < Seconds(3, rate); ++i) {
        for (int32_t c = 0; c < channels; ++c) {
          samples.push_back(static_cast<int16_t>(std::lround(signal(i, c) * 32767)));
        }
      }
      const LoudnessReading expected = OnePassOfTheLibrary(samples, channels, rate);
      // Blocks shorter and longer than the frames that prime each peak pass, one frame included.
      const size_t sizes[] = {1, 7, 255, 256, 257, 1000, 30011};
      for (const int32_t threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        MeterSetup setup;
        setup.channels = channels;
        setup.sampleRate = rate;
        setup.roles = LoudnessChannelsOf(channels, 0, MonoMeasure::kSingleChannel);
        setup.threads = threads;
        LoudnessMeter meter(setup);
        size_t at = 0;
        for (size_t k = 0; at < samples.size(); ++k) {
          const size_t n = std::min(sizes[k % std::size(sizes)] * static_cast<size_t>(channels),
                                    samples.size() - at);
          meter.Add(std::vector<int16_t>(samples.begin() + static_cast<ptrdiff_t>(at),
                                         samples.begin() + static_cast<ptrdiff_t>(at + n)));
          at += n;
        }
        ExpectSameBits(meter.Finish(), expected);
      }
    }
  }
}

TEST(LoudnessMeter, MeasuresOnlyWhatItIsAskedFor) {
  MeterSetup setup;
  setup.roles = LoudnessChannelsOf(2, 0, MonoMeasure::kSingleChannel);
  setup.threads = 2;
  setup.truePeak = false;
  std::vector<int16_t> samples(2 * 48000, 1000);
  LoudnessMeter loudnessOnly(setup);
  loudnessOnly.Add(samples);
  EXPECT_TRUE(std::isfinite(loudnessOnly.Finish().integratedLufs));
  EXPECT_EQ(loudnessOnly.Reading().truePeak, 0.0);
  setup.truePeak = true;
  setup.integrated = false;
  LoudnessMeter peaksOnly(setup);
  peaksOnly.Add(samples);
  EXPECT_EQ(peaksOnly.Finish().samplePeak, 1000.0 / 32768);
  EXPECT_EQ(peaksOnly.Reading().integratedLufs, 0.0);
}

TEST(LoudnessMeter, AMeterIsFedWholeFramesOfOneTypeUntilItIsFinished) {
  MeterSetup setup;
  setup.roles = LoudnessChannelsOf(2, 0, MonoMeasure::kSingleChannel);
  LoudnessMeter meter(setup);
  EXPECT_THROW(meter.Add(std::vector<int16_t>(3)), std::logic_error);
  meter.Add(std::vector<int16_t>(4));
  EXPECT_THROW(meter.Add(std::vector<float>(4)), std::logic_error);
  meter.Finish();
  EXPECT_THROW(meter.Add(std::vector<int16_t>(4)), std::logic_error);
  setup.roles.pop_back();
  EXPECT_THROW(LoudnessMeter{setup}, std::logic_error);
}

// 32 channels at 768 kHz is the most the meter takes: 24 576 000 samples a second.
TEST(LoudnessMeter, MeasuresTheLayoutsItsStatesCanHold) {
  EXPECT_TRUE(LoudnessMeter::Measures(32, 768000));
  EXPECT_FALSE(LoudnessMeter::Measures(32, 768001));
  EXPECT_TRUE(LoudnessMeter::Measures(2, 12288000));
  EXPECT_FALSE(LoudnessMeter::Measures(2, 12288001));
  EXPECT_TRUE(LoudnessMeter::Measures(1, 16));
  EXPECT_FALSE(LoudnessMeter::Measures(1, 15));
  EXPECT_FALSE(LoudnessMeter::Measures(33, 44100));
  EXPECT_FALSE(LoudnessMeter::Measures(0, 44100));
}

// Two programmes of the same length, 10 LU apart: the album's gate keeps both (the quieter is
// above the album's mean power less 10 LU), so the album reads their mean power.
TEST(LoudnessMeter, AnAlbumIsGatedAsOneProgramme) {
  MeterSetup setup;
  setup.roles = LoudnessChannelsOf(2, 0, MonoMeasure::kSingleChannel);
  const auto meterOf = [&](double dbfs) {
    LoudnessMeter meter(setup);
    const Signal sine = Sine(dbfs, 997, 44100, {0, 1});
    std::vector<double> samples;
    for (int64_t i = 0; i < Seconds(10, 44100); ++i) {
      samples.push_back(sine(i, 0));
      samples.push_back(sine(i, 1));
    }
    meter.Add(samples);
    meter.Finish();
    return meter;
  };
  const LoudnessMeter loud = meterOf(-20);
  const LoudnessMeter quiet = meterOf(-30);
  const LoudnessMeter* both[] = {&loud, &quiet};
  EXPECT_NEAR(AlbumLoudness(both), -20.0 + 10 * std::log10((1 + 0.1) / 2), 0.02);
  const LoudnessMeter* twice[] = {&loud, &loud};
  EXPECT_NEAR(AlbumLoudness(twice), loud.Reading().integratedLufs, 1e-9);
  EXPECT_EQ(AlbumLoudness({}), kMinusInfinity);
  setup.integrated = false;
  LoudnessMeter peaksOnly(setup);
  peaksOnly.Finish();
  const LoudnessMeter* withPeaksOnly[] = {&loud, &peaksOnly};
  EXPECT_THROW(AlbumLoudness(withPeaksOnly), std::logic_error);
}

class ProgressLog : public ProgressIndicator {
 public:
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int position) override { positions.push_back(position); }
  int ProgressMax() const override { return maximum_; }

  std::vector<int> positions;

 private:
  int maximum_ = 100;
};

TEST(LoudnessPass, ReadsTheFileFromItsDataOffsetAndLeavesItUnchanged) {
  const FormatLayout layout = S16(2);
  const int64_t frames = 600000;  // three blocks of the pass
  FormatFile file;
  file.layout = layout;
  file.audio = AudioOf(layout, frames, Noise(0.5, 3));
  file.listBytes = 101;
  file.trailing = {1, 2, 3};
  const std::vector<uint8_t> bytes = file.Bytes();
  test::TempDir dir;
  const std::string path = dir.Write("in.wav", bytes);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  ASSERT_GT(wav.DataOffset(), 44);
  ProgressLog progress;
  const LoudnessReading reading = MeasureLoudness(wav, Options(), &progress).Reading();
  EXPECT_TRUE(wav.IsOpen());
  wav.CloseUnchanged();
  EXPECT_EQ(test::ReadFileBytes(path), bytes);
  std::vector<int16_t> samples(static_cast<size_t>(2 * frames));
  std::memcpy(samples.data(), bytes.data() + file.DataOffset(), samples.size() * 2);
  ExpectSameBits(reading, OnePassOfTheLibrary(samples, 2, kRate));
  // The progress bar as the level pass moves it: a step per 16 384 frames, then its maximum.
  EXPECT_EQ(progress.ProgressMax(), frames / 16384 + 1);
  ASSERT_EQ(progress.positions.size(), static_cast<size_t>(frames / 16384 + 2));
  EXPECT_EQ(progress.positions[1], 1);
  EXPECT_EQ(progress.positions.back(), progress.ProgressMax());
}

TEST(LoudnessPass, MeasuresTheAudioAsTheScalingWouldLeaveIt) {
  struct Case {
    FormatLayout layout;
    int64_t gain;
    double floatGain;
  };
  const Case cases[] = {
      {Layout(SampleKind::kUnsignedInt, 1, 2), 9000, 1.0},
      {Layout(SampleKind::kSignedInt, 2, 2), 12289, 1.0},
      {Layout(SampleKind::kSignedInt, 3, 1), 4097, 1.0},
      {Layout(SampleKind::kSignedInt, 4, 2), 8191, 1.0},
      {Layout(SampleKind::kFloat, 4, 2), 8192, 1.37},
      {Layout(SampleKind::kFloat, 8, 6), 8192, 0.61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.Name());
    const std::vector<uint8_t> audio = AudioOf(c.layout, Seconds(2, kRate), Noise(0.4, 9));
    LoudnessPassOptions options = Options(MonoMeasure::kSingleChannel, 2);
    options.scaling = PassScaling{c.gain, c.floatGain};
    const LoudnessReading scaled = MeasureBytes(FileBytes(c.layout, audio), options);
    const std::vector<uint8_t> byRule = test::ScaledByRule(c.layout, audio, c.gain, c.floatGain);
    ExpectSameBits(scaled, MeasureBytes(FileBytes(c.layout, byRule)));
  }
}

TEST(LoudnessPass, AFloatThatIsNotFiniteCountsAsSilence) {
  for (const int32_t bytes : {4, 8}) {
    const FormatLayout layout = Layout(SampleKind::kFloat, bytes, 2);
    const int64_t frames = Seconds(3, kRate);
    const Signal sine = Sine(-20, 997, kRate, {0, 1});
    const std::vector<int64_t> odd = {1000, 50000, 100001};
    const auto with = [&](double value) {
      return [=](int64_t i, int32_t c) {
        return std::find(odd.begin(), odd.end(), i) != odd.end() ? value : sine(i, c);
      };
    };
    const LoudnessReading zeros = Measure(layout, frames, with(0.0));
    ASSERT_TRUE(std::isfinite(zeros.integratedLufs));
    for (const double value : {std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, " + std::to_string(value));
      ExpectSameBits(Measure(layout, frames, with(value)), zeros);
    }
  }
}

// The pass reads the channel mask: a channel that is LFE by default counts once the mask makes
// it the back centre.
TEST(LoudnessPass, GivesEachChannelTheRoleTheMaskSays) {
  FormatLayout layout = S16(6);
  const Signal fourth = Sine(-20, 997, kRate, {3});
  const std::vector<uint8_t> audio = AudioOf(layout, Seconds(3, kRate), fourth);
  EXPECT_EQ(MeasureBytes(FileBytes(layout, audio)).integratedLufs, kMinusInfinity);
  layout.extensible = true;
  std::vector<uint8_t> bytes = FileBytes(layout, audio);
  const uint32_t frontThreeBackCentreAndSides = 0x7 | 0x100 | 0x600;
  std::memcpy(bytes.data() + 40, &frontThreeBackCentreAndSides, 4);  // the mask of the fmt chunk
  EXPECT_NEAR(MeasureBytes(bytes).integratedLufs, -20.0 - 3.01, 0.05);
}

TEST(LoudnessPass, AFileOfALayoutTheMeterDoesNotTakeIsAProgrammingError) {
  const FormatLayout layout = S16(32, 768001);
  test::TempDir dir;
  const std::string path =
      dir.Write("fast.wav", FileBytes(layout, AudioOf(layout, 10, Noise(0.1, 1))));
  WavFile wav;
  ASSERT_EQ(wav.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
  EXPECT_FALSE(CanMeasureLoudness(wav));
  EXPECT_THROW(MeasureLoudness(wav, Options()), std::logic_error);
  wav.CloseUnchanged();
  EXPECT_THROW(MeasureLoudness(wav, Options()), std::logic_error);
}

// A read that comes back short ends the pass with the I/O error; the file is closed, and the
// meter's threads stop.
TEST(LoudnessPass, AnIoErrorEndsThePassAndClosesTheFile) {
  const FormatLayout layout = S16(2);
  test::TempDir dir;
  const std::string path =
      dir.Write("in.wav", FileBytes(layout, AudioOf(layout, 800000, Noise(0.5, 5))));
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  std::filesystem::resize_file(path, 44 + 4 * 500000);
  int code = 0;
  try {
    MeasureLoudness(wav, Options(MonoMeasure::kSingleChannel, 4));
  } catch (const IoError& error) {
    code = error.Code();
  }
  EXPECT_EQ(code, 100);
  EXPECT_FALSE(wav.IsOpen());
}

}  // namespace
}  // namespace quorvel
