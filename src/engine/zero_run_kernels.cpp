// SPDX-License-Identifier: MIT
#include "engine/zero_run_kernels.h"

#include <cstddef>

#include "engine/sample_kernels.h"
#include "engine/wav_types.h"

namespace quorvel {
namespace {

// Frames of four bytes whose silence is four zero bytes (16-bit stereo, 32-bit integer mono):
// the 16-bit stereo kernels compare them as 32-bit lanes.
bool HasZeroWordFrames(const SampleFormat& format) {
  return format.BytesPerFrame() == 4 && format.kind == SampleKind::kSignedInt;
}

bool IsZeroFloatSample(const unsigned char* at, int32_t bytesPerSample) {
  // Every bit but the sign bit (the top bit of the last byte) is 0.
  for (int32_t i = 0; i + 1 < bytesPerSample; ++i) {
    if (at[i] != 0) return false;
  }
  return (at[bytesPerSample - 1] & 0x7F) == 0;
}

}  // namespace

bool IsZeroFrameAt(const unsigned char* frame, const SampleFormat& format) {
  if (format.IsFloat()) {
    for (int32_t c = 0; c < format.channels; ++c) {
      if (!IsZeroFloatSample(frame + c * format.bytesPerSample, format.bytesPerSample))
        return false;
    }
    return true;
  }
  const unsigned char silence = format.SilenceByte();
  const int32_t bytes = format.BytesPerFrame();
  for (int32_t i = 0; i < bytes; ++i) {
    if (frame[i] != silence) return false;
  }
  return true;
}

int32_t LastZeroFrameOf(const unsigned char* frames, int32_t count, const SampleFormat& format) {
  if (HasZeroWordFrames(format)) {
    return LastZeroFrame(reinterpret_cast<const StereoFrame*>(frames), count);
  }
  const int32_t step = format.BytesPerFrame();
  for (int32_t i = count - 1; i >= 0; --i) {
    if (IsZeroFrameAt(frames + static_cast<size_t>(i) * step, format)) return i;
  }
  return -1;
}

int32_t FirstZeroFrameOf(const unsigned char* frames, int32_t count, const SampleFormat& format) {
  if (HasZeroWordFrames(format)) {
    return FirstZeroFrame(reinterpret_cast<const StereoFrame*>(frames), count);
  }
  const int32_t step = format.BytesPerFrame();
  for (int32_t i = 0; i < count; ++i) {
    if (IsZeroFrameAt(frames + static_cast<size_t>(i) * step, format)) return i;
  }
  return count;
}

}  // namespace quorvel
