// SPDX-License-Identifier: MIT
#include "engine/format_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

template <typename Sample>
Sample Load(const unsigned char* at) {
  Sample value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename Sample>
void Store(unsigned char* at, Sample value) {
  std::memcpy(at, &value, sizeof value);
}

void PutIntegerSample(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  if (bytesPerSample == 1) {
    at[0] = static_cast<unsigned char>(value + 128);
    return;
  }
  const auto bits = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < bytesPerSample; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int64_t Square(int64_t value) {
  return value * value;
}

// Integer samples of up to 24 bits: the sum of 32 squares stays below 2^52.
bool IsLoudNarrow(const unsigned char* frame, const SampleFormat& format, int64_t energy) {
  int64_t sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    sum += Square(IntegerSampleAt(frame + c * format.bytesPerSample, format.bytesPerSample));
  }
  return sum >= energy;
}

// 32-bit samples: a square reaches 2^62, so the sum of up to 32 of them needs 128 bits.
bool IsLoudWide(const unsigned char* frame, const SampleFormat& format, int64_t energy) {
  unsigned __int128 sum = 0;
  for (int32_t c = 0; c < format.channels; ++c) {
    sum += static_cast<uint64_t>(Square(Load<int32_t>(frame + 4 * c)));
  }
  return sum >= static_cast<unsigned __int128>(energy);
}

bool IsLoudFloat(const unsigned char* frame, const SampleFormat& format, double energy) {
  double sum = 0.0;
  for (int32_t c = 0; c < format.channels; ++c) {
    const double s = FloatSampleAt(frame + c * format.bytesPerSample, format.bytesPerSample);
    if (std::isnan(s)) return true;
    sum += s * s;
  }
  return sum >= energy;
}

template <typename Sample>
void ExtendIntegerRange(const unsigned char* samples, size_t count, SampleRange& range) {
  Sample low = static_cast<Sample>(range.low);
  Sample high = static_cast<Sample>(range.high);
  for (size_t i = 0; i < count; ++i) {
    const Sample s = Load<Sample>(samples + i * sizeof(Sample));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  range.low = low;
  range.high = high;
}

void Extend8BitRange(const unsigned char* samples, size_t count, SampleRange& range) {
  unsigned char low = static_cast<unsigned char>(range.low + 128);
  unsigned char high = static_cast<unsigned char>(range.high + 128);
  for (size_t i = 0; i < count; ++i) {
    low = std::min(low, samples[i]);
    high = std::max(high, samples[i]);
  }
  range.low = int64_t{low} - 128;
  range.high = int64_t{high} - 128;
}

void Extend24BitRange(const unsigned char* samples, size_t count, SampleRange& range) {
  int32_t low = static_cast<int32_t>(range.low);
  int32_t high = static_cast<int32_t>(range.high);
  for (size_t i = 0; i < count; ++i) {
    const int32_t s = static_cast<int32_t>(IntegerSampleAt(samples + 3 * i, 3));
    low = std::min(low, s);
    high = std::max(high, s);
  }
  range.low = low;
  range.high = high;
}

template <typename Sample>
void ExtendFloatRange(const unsigned char* samples, size_t count, SampleRange& range) {
  // The largest magnitude is exact in the sample's own type; NaN fails the comparison and
  // infinities are above the largest finite value, so neither counts.
  Sample magnitude = static_cast<Sample>(range.magnitude);
  constexpr Sample kLargest = std::numeric_limits<Sample>::max();
  for (size_t i = 0; i < count; ++i) {
    const Sample a = std::fabs(Load<Sample>(samples + i * sizeof(Sample)));
    if (a <= kLargest) magnitude = std::max(magnitude, a);
  }
  range.magnitude = magnitude;
}

template <typename Sample>
void ScaleFloats(unsigned char* samples, size_t count, double gain) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char* at = samples + i * sizeof(Sample);
    const Sample s = Load<Sample>(at);
    if (std::isfinite(s)) Store(at, static_cast<Sample>(static_cast<double>(s) * gain));
  }
}

}  // namespace

int64_t IntegerSampleAt(const unsigned char* at, int32_t bytesPerSample) {
  switch (bytesPerSample) {
    case 1:
      return int64_t{at[0]} - 128;
    case 2:
      return Load<int16_t>(at);
    case 3:
      // The three bytes into the top of a 32-bit word, then an arithmetic shift for the sign.
      return static_cast<int32_t>(uint32_t{at[0]} << 8 | uint32_t{at[1]} << 16 |
                                  uint32_t{at[2]} << 24) >>
             8;
    default:
      return Load<int32_t>(at);
  }
}

double FloatSampleAt(const unsigned char* at, int32_t bytesPerSample) {
  return bytesPerSample == 4 ? Load<float>(at) : Load<double>(at);
}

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

bool IsLoudFrameAt(const unsigned char* frame, const SampleFormat& format,
                   const LoudEnergy& energy) {
  if (format.IsFloat()) return IsLoudFloat(frame, format, energy.real);
  if (format.bytesPerSample == 4) return IsLoudWide(frame, format, energy.integer);
  return IsLoudNarrow(frame, format, energy.integer);
}

void ExtendRange(const unsigned char* samples, size_t count, const SampleFormat& format,
                 SampleRange& range) {
  if (format.IsFloat()) {
    if (format.bytesPerSample == 4) return ExtendFloatRange<float>(samples, count, range);
    return ExtendFloatRange<double>(samples, count, range);
  }
  switch (format.bytesPerSample) {
    case 1:
      return Extend8BitRange(samples, count, range);
    case 2: {
      auto low = static_cast<int16_t>(range.low);
      auto high = static_cast<int16_t>(range.high);
      ExtendSampleRange(reinterpret_cast<const int16_t*>(samples), count, low, high);
      range.low = low;
      range.high = high;
      return;
    }
    case 3:
      return Extend24BitRange(samples, count, range);
    default:
      return ExtendIntegerRange<int32_t>(samples, count, range);
  }
}

void ScaleIntegerSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                         int64_t gain) {
  const int32_t bytes = format.bytesPerSample;
  if (bytes == 2) {
    // 16-bit gains stay below 2^29.
    return ScaleSamples(reinterpret_cast<int16_t*>(samples), count, static_cast<int32_t>(gain));
  }
  for (size_t i = 0; i < count; ++i) {
    unsigned char* at = samples + i * static_cast<size_t>(bytes);
    PutIntegerSample(at, bytes, (IntegerSampleAt(at, bytes) * gain) >> 13);
  }
}

void ScaleFloatSamples(unsigned char* samples, size_t count, const SampleFormat& format,
                       double gain) {
  if (format.bytesPerSample == 4) return ScaleFloats<float>(samples, count, gain);
  ScaleFloats<double>(samples, count, gain);
}

}  // namespace quorvel
