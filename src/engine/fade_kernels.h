// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/sample_format.h"

namespace quorvel {

// The raised-cosine fades at the cuts. Frame i of a fade of n frames (i = 0 next to the cut, where
// the audio starts or ends) is scaled by g(i) = (1 - cos(pi * (i + 1) / (n + 1))) / 2, which
// rises from just above 0 to just below 1, and g(i) + g(n - 1 - i) = 1.
//
// Integer samples are scaled exactly: by G(i) = g(i) * 2^30 rounded to the nearest integer
// (worked out in long double), each sample s becoming sign(s) * ((|s| * G + 2^29) >> 30), the
// nearest integer to s * G / 2^30 with halves away from zero; never larger in magnitude than s.
// 8-bit samples: on the byte - 128, then + 128. Floats: s * g(i) in double, rounded to the
// nearest value of the sample's size; samples that are not finite stay as they are.

inline constexpr int kFadeGainBits = 30;

// G(i) of a fade of `length` frames, 0 <= index < length.
int64_t FadeGain(int32_t index, int32_t length);
// g(i) in double, for floats.
double FadeGainReal(int32_t index, int32_t length);
// An integer sample scaled by a gain G.
int64_t FadeSample(int64_t sample, int64_t gain);

// Fades in the `length` frames at `frames`: the first frames of the audio, frame i by g(i).
void FadeIn(unsigned char* frames, int32_t length, const SampleFormat& format);
// Fades out the `length` frames at `frames`: the last frames of the audio, frame i by
// g(length - 1 - i).
void FadeOut(unsigned char* frames, int32_t length, const SampleFormat& format);

}  // namespace quorvel
