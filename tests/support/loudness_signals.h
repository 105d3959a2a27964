// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/loudness_meter.h"
#include "engine/loudness_pass.h"
#include "support/format_wav.h"

namespace quorvel::test {

// The sample of channel c at frame i, as a fraction of the full scale that loudness meters count
// in (2^(B-1) for integers, 1.0 for floats).
using Signal = std::function<double(int64_t i, int32_t c)>;

// A sine of `dbfs` peak on the channels listed, silence on the others.
Signal Sine(double dbfs, double hertz, uint32_t rate, std::vector<int32_t> channels,
            double phase = 0.0);
// White noise, uniform in [-level, level), the same for the same seed.
Signal Noise(double level, uint32_t seed);
// Noise without the top of the band, as programme holds it: a sum of sines of random frequencies
// from 40 Hz to 4 kHz and random phases (different on each channel), peaking near `level`.
Signal LowNoise(double level, uint32_t seed, uint32_t rate);
// The first signal up to frame `at`, the second from there.
Signal Then(Signal first, int64_t at, Signal second);
Signal Silence();

// The samples of `signal` in the layout's format: integers rounded to the nearest step and kept
// inside the format's range.
std::vector<uint8_t> AudioOf(const FormatLayout& layout, int64_t frames, const Signal& signal);
// A plain file of the layout (FormatFile) holding `audio`.
std::vector<uint8_t> FileBytes(const FormatLayout& layout, std::vector<uint8_t> audio);
// The audio scaled by the rule of the rewrite pass: integers (s * gain) >> 13, toward minus
// infinity (8 bits on the byte - 128); floats s * floatGain in double, rounded to their size.
std::vector<uint8_t> ScaledByRule(const FormatLayout& layout, const std::vector<uint8_t>& audio,
                                  int64_t gain, double floatGain);

// The reading of MeasureLoudness on a file of these bytes (written to a temporary folder).
LoudnessReading MeasureBytes(const std::vector<uint8_t>& bytes, const LoudnessPassOptions& options);

}  // namespace quorvel::test
