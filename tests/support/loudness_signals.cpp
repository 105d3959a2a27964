// SPDX-License-Identifier: MIT
#include "support/loudness_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/wav_file.h"
#include "support/temp_dir.h"

namespace quorvel::test {

// Makes test signals as functions of frame and channel, renders them to sample bytes, and has
// files of them measured. Each generator computes its value from the position alone, so signals
// can be sampled in any order and combined with Then. AudioOf turns a signal into audio, FileBytes
// wraps that in a file, and MeasureBytes reads it back through the engine.
Signal Sine(double dbfs, double hertz, uint32_t rate, std::vector<int32_t> channels, double phase) {
  const double amplitude = std::pow(10.0, dbfs / 20.0);
  return [=](int64_t i, int32_t c) {
    if (std::find(channels.begin(), channels.end(), c) == channels.end()) return 0.0;
    return amplitude *
           std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate + phase);
  };
}

Signal Noise(double level, uint32_t seed) {
  return [=](int64_t i, int32_t c) {
    // splitmix64 of the sample's place
    uint64_t x = (static_cast<uint64_t>(i) << 6 | static_cast<uint64_t>(c)) +
                 uint64_t{seed} * 0x9E3779B97F4A7C15u;
    // The place keeps the channel in its low 6 bits, so channels 0 to 63 never collide with a
    // neighbouring frame.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    // The top 53 bits fit a double exactly; scaled by 2^-52 they span [0, 2), and the subtraction
    // centres them.
    return level * (static_cast<double>(x >> 11) * 0x1p-52 - 1.0);
  };
}

Signal LowNoise(double level, uint32_t seed, uint32_t rate) {
  constexpr int kPartials = 16;
  constexpr int kChannels = 32;
  struct Partial {
    double step;  // radians per frame
    double phase;
  };
  const Signal random = Noise(1.0, seed);
  std::vector<Partial> partials;
  for (int c = 0; c < kChannels; ++c) {
    for (int k = 0; k < kPartials; ++k) {
      // Noise serves as a lookup table here, with even channels for frequencies and odd ones for
      // phases. The exponent runs from 0 to 1, spreading the partials evenly in pitch: a random
      // value of 0 gives 400 Hz.
      const double hertz = 40.0 * std::pow(100.0, 0.5 + 0.5 * random(k, 2 * c));
      partials.push_back(
          {2 * std::numbers::pi * hertz / rate, std::numbers::pi * random(k, 2 * c + 1)});
    }
  }
  return [=](int64_t i, int32_t c) {
    double sum = 0.0;
    for (int k = 0; k < kPartials; ++k) {
      // The table holds 32 channels, so c has to stay below that.
      const Partial& p = partials[static_cast<size_t>(c * kPartials + k)];
      sum += std::sin(p.step * static_cast<double>(i) + p.phase);
    }
    return level * sum / 4.0;  // 16 partials of random phase: about 4 times one in power
  };
}

Signal Then(Signal first, int64_t at, Signal second) {
  // The second signal gets the absolute frame index, so it doesn't restart at its own frame 0.
  return [=](int64_t i, int32_t c) { return i < at ? first(i, c) : second(i, c); };
}

Signal Silence() {
  return [](int64_t, int32_t) { return 0.0; };
}

std::vector<uint8_t> AudioOf(const FormatLayout& layout, int64_t frames, const Signal& signal) {
  std::vector<uint8_t> audio;
  audio.reserve(static_cast<size_t>(frames * layout.BlockAlign()));
  const bool isFloat = layout.kind == SampleKind::kFloat;
  const double scale = isFloat ? 1.0 : std::ldexp(1.0, 8 * layout.bytesPerSample - 1);
  for (int64_t i = 0; i < frames; ++i) {
    for (int32_t c = 0; c < layout.channels; ++c) {
      double value = signal(i, c) * scale;
      // Full scale is 2^(B-1) here, one above the highest code: at 16 bits a signal of 1.0 becomes
      // 32768 and is held at 32767.
      if (!isFloat) value = std::clamp(std::round(value), -scale, scale - 1);
      PutSample(audio, layout, value);
    }
  }
  return audio;
}

std::vector<uint8_t> FileBytes(const FormatLayout& layout, std::vector<uint8_t> audio) {
  FormatFile file;
  file.layout = layout;
  file.audio = std::move(audio);
  return file.Bytes();
}

std::vector<uint8_t> ScaledByRule(const FormatLayout& layout, const std::vector<uint8_t>& audio,
                                  int64_t gain, double floatGain) {
  std::vector<uint8_t> scaled;
  scaled.reserve(audio.size());
  const auto bytes = static_cast<size_t>(layout.bytesPerSample);
  for (size_t at = 0; at < audio.size(); at += bytes) {
    const double s = SampleValue(audio, at, layout);
    if (layout.kind == SampleKind::kFloat) {
      PutSample(scaled, layout, s * floatGain);
    } else {
      // The shift rounds toward minus infinity, unlike a division: -3 * 4096 >> 13 is -2.
      PutSample(scaled, layout, static_cast<double>((static_cast<int64_t>(s) * gain) >> 13));
    }
  }
  return scaled;
}

LoudnessReading MeasureBytes(const std::vector<uint8_t>& bytes,
                             const LoudnessPassOptions& options) {
  TempDir dir;
  const std::string path = dir.Write("in.wav", bytes);
  WavFile wav;
  // A failed expectation is recorded but doesn't stop the function.
  EXPECT_EQ(wav.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
  const LoudnessReading reading = MeasureLoudness(wav, options).Reading();
  wav.CloseUnchanged();
  return reading;
}

}  // namespace quorvel::test
