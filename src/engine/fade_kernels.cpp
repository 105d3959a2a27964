// SPDX-License-Identifier: MIT
#include "engine/fade_kernels.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/sample_bytes.h"

namespace quorvel {
namespace {

using sample_bytes::Load;
using sample_bytes::PutSigned;
using sample_bytes::SignedAt;
using sample_bytes::Store;

// Scales frame `frame` of `frames` by the gain of `index`.
void FadeFrame(unsigned char* frame, const SampleFormat& format, int32_t index, int32_t length) {
  const int32_t bytes = format.bytesPerSample;
  if (format.IsFloat()) {
    const double gain = FadeGainReal(index, length);
    for (int32_t c = 0; c < format.channels; ++c) {
      unsigned char* at = frame + c * bytes;
      if (bytes == 4) {
        const float s = Load<float>(at);
        // Multiplied in double and rounded once to float. NaN and infinity keep their bytes.
        if (std::isfinite(s)) Store(at, static_cast<float>(static_cast<double>(s) * gain));
      } else {
        const double s = Load<double>(at);
        if (std::isfinite(s)) Store(at, s * gain);
      }
    }
    return;
  }
  // Worked out once per frame, so all channels get the same gain.
  const int64_t gain = FadeGain(index, length);
  for (int32_t c = 0; c < format.channels; ++c) {
    unsigned char* at = frame + c * bytes;
    PutSigned(at, bytes, FadeSample(SignedAt(at, bytes), gain));
  }
}

}  // namespace

int64_t FadeGain(int32_t index, int32_t length) {
  // The added ones keep the angle strictly between 0 and pi. A fade of one frame has the angle pi
  // / 2 and the gain 0.5, which is 2^29.
  const long double angle = std::numbers::pi_v<long double> * (index + 1) / (length + 1);
  const long double gain = (1.0L - std::cos(angle)) / 2.0L;
  return std::llround(gain * static_cast<long double>(int64_t{1} << kFadeGainBits));
}

double FadeGainReal(int32_t index, int32_t length) {
  const double angle = std::numbers::pi * (index + 1) / (length + 1);
  return (1.0 - std::cos(angle)) / 2.0;
}

int64_t FadeSample(int64_t sample, int64_t gain) {
  constexpr int64_t kHalf = int64_t{1} << (kFadeGainBits - 1);
  // |s| <= 2^31 and G < 2^30: the product stays below 2^61.
  const int64_t magnitude = (std::llabs(sample) * gain + kHalf) >> kFadeGainBits;
  return sample < 0 ? -magnitude : magnitude;
}

void FadeIn(unsigned char* frames, int32_t length, const SampleFormat& format) {
  const int32_t frameBytes = format.BytesPerFrame();
  for (int32_t i = 0; i < length; ++i) {
    // The cast comes before the multiplication, so the offset of a long fade can't overflow 32
    // bits.
    FadeFrame(frames + static_cast<size_t>(i) * frameBytes, format, i, length);
  }
}

void FadeOut(unsigned char* frames, int32_t length, const SampleFormat& format) {
  const int32_t frameBytes = format.BytesPerFrame();
  for (int32_t i = 0; i < length; ++i) {
    // Runs the index backwards: with three frames they take 2, 1 and 0, so the last one, next to
    // the cut, is the quietest.
    FadeFrame(frames + static_cast<size_t>(i) * frameBytes, format, length - 1 - i, length);
  }
}

}  // namespace quorvel
