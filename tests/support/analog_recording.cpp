// SPDX-License-Identifier: MIT
#include "support/analog_recording.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace quorvel::test {
namespace {

// Synthesizes a recording whose sound boundaries are known in advance. The shape's seconds become
// frame positions first. Each frame then gets one envelope and one click value, and each of its
// channels adds its own noise and tone before the sum is clamped, scaled and appended. A single
// seeded generator is drawn once per sample in file order, so another draw or loop order would
// change the audio.
constexpr double kClickLevel = 0.06;
constexpr int kClickSamples = 6;
constexpr double kAttackSeconds = 0.002;
constexpr double kReleaseSeconds = 0.005;

// A few notes of -12 dB that change every half second, as the envelope of the sound.
double Sound(int64_t frame, int32_t channel, uint32_t rate) {
  const double t = static_cast<double>(frame) / rate;
  // Integer division picks the half second: at 44100 Hz, frame 66150 is in number 3, three
  // semitones above 196 Hz. The rate must be at least 2.
  const double note = 196.0 * std::pow(2.0, static_cast<double>(frame / (rate / 2) % 7) / 12.0);
  const double phase = 0.7 * channel;
  // The amplitudes add up to at most 0.25, about -12 dB.
  return 0.15 * std::sin(2 * std::numbers::pi * note * t + phase) +
         0.1 * std::sin(2 * std::numbers::pi * 2.01 * note * t + 2 * phase);
}

}  // namespace

Recording AnalogRecording(const RecordingShape& shape) {
  const FormatLayout& layout = shape.layout;
  const uint32_t rate = layout.sampleRate;
  Recording recording;
  recording.soundStart = std::llround(shape.leadSeconds * rate);
  recording.soundEnd = recording.soundStart + std::llround(shape.soundSeconds * rate);
  recording.frames = recording.soundEnd + std::llround(shape.tailSeconds * rate);
  // Zero-mean noise has an RMS equal to its standard deviation: -65 dB gives about 0.00056.
  const double sigma = std::pow(10.0, shape.noiseDb / 20.0);
  const double fullScale =
      layout.kind == SampleKind::kFloat
          ? 1.0
          : static_cast<double>((int64_t{1} << (8 * layout.bytesPerSample - 1)) - 1);
  std::mt19937 random(shape.seed);
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<int64_t> clickFrames;
  for (const double seconds : shape.clicks) clickFrames.push_back(std::llround(seconds * rate));
  // At least one frame, as the envelope divides by it.
  const auto attack =
      static_cast<double>(std::max<int64_t>(std::llround(kAttackSeconds * rate), 1));
  const auto release =
      static_cast<double>(std::max<int64_t>(std::llround(kReleaseSeconds * rate), 1));
  recording.audio.reserve(static_cast<size_t>(recording.frames * layout.BlockAlign()));
  for (int64_t frame = 0; frame < recording.frames; ++frame) {
    double envelope = 0.0;
    if (frame >= recording.soundStart && frame < recording.soundEnd) {
      // Counts from 1, so the sound's first frame is already above zero.
      const auto in = static_cast<double>(frame - recording.soundStart + 1);
      const auto out = static_cast<double>(recording.soundEnd - frame);
      envelope = std::min({1.0, in / attack, out / release});
    }
    double click = 0.0;
    for (const int64_t at : clickFrames) {
      if (frame >= at && frame < at + kClickSamples) {
        // Three samples up, then three down.
        click = frame - at < kClickSamples / 2 ? kClickLevel : -kClickLevel;
      }
    }
    for (int32_t c = 0; c < layout.channels; ++c) {
      double value = noise(random) + envelope * Sound(frame, c, rate) + click;
      // Clamped before scaling, so a peak cannot exceed the integer range.
      value = std::clamp(value, -1.0, 1.0);
      if (layout.kind != SampleKind::kFloat) value = std::round(value * fullScale);
      PutSample(recording.audio, layout, value);
    }
  }
  return recording;
}

}  // namespace quorvel::test
