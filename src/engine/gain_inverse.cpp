// SPDX-License-Identifier: MIT
#include "engine/gain_inverse.h"

#include <climits>

#include "engine/format_kernels.h"

namespace quorvel {
namespace {

// The scaling shifts right by 13 bits, a division by 8192, so this gain leaves samples unchanged.
constexpr int64_t kUnityGain = 8192;
// Marks a table entry without an original. No original can equal it: even at gain 1, a 16-bit one
// goes no lower than -2^28.
constexpr int32_t kNone = INT32_MIN;

// Writes the low byte first and drops the bits above the sample's size, so value must fit it.
void PutSample(unsigned char* at, int32_t bytesPerSample, int64_t value) {
  if (bytesPerSample == 1) value += 128;
  const auto bits = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < bytesPerSample; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int64_t LowestSample(int32_t bytesPerSample) {
  return -(int64_t{1} << (8 * bytesPerSample - 1));
}

}  // namespace

// From 8192 up, neighbouring samples scale to different results. At 4096, 0 and 1 would both
// become 0.
bool GainIsInvertible(int64_t gain) {
  return gain >= kUnityGain;
}

std::optional<int64_t> InvertScaledSample(int64_t scaled, int64_t gain) {
  // The smallest s with s * gain >= scaled * 8192, ceil(scaled * 8192 / gain) (integer division
  // truncates toward zero, which is the ceiling for a negative numerator): below it every sample
  // scales to less than `scaled`, and above it, the scaling being strictly increasing, to more.
  const int64_t numerator = scaled * kUnityGain;
  // With gain 12288, scaled 3 gives (24576 + 12287) / 12288 = 2, which scales back to 3. Scaled 2
  // also gives 2, so the check below rejects it.
  const int64_t original = numerator >= 0 ? (numerator + gain - 1) / gain : numerator / gain;
  if (((original * gain) >> 13) != scaled) return std::nullopt;
  return original;
}

GainInverse::GainInverse(const SampleFormat& format, int64_t gain)
    : bytesPerSample_(format.bytesPerSample), gain_(gain) {
  // Wider samples leave the table empty, which tells Apply to divide for each sample.
  if (bytesPerSample_ > 2) return;
  table_.resize(size_t{1} << (8 * bytesPerSample_));
  const int64_t low = LowestSample(bytesPerSample_);
  for (size_t i = 0; i < table_.size(); ++i) {
    // Entry 0 stands for the lowest sample, matching the scaled - low index in Apply.
    const std::optional<int64_t> original = InvertScaledSample(low + static_cast<int64_t>(i), gain);
    table_[i] = original ? static_cast<int32_t>(*original) : kNone;
  }
}

// Works in place and stops at the first sample without an original. Those before it are already
// inverted, the rest untouched; only a return of count means all were done.
size_t GainInverse::Apply(unsigned char* samples, size_t count) const {
  const auto bytes = static_cast<size_t>(bytesPerSample_);
  const int64_t low = LowestSample(bytesPerSample_);
  for (size_t i = 0; i < count; ++i) {
    unsigned char* at = samples + i * bytes;
    const int64_t scaled = IntegerSampleAt(at, bytesPerSample_);
    int64_t original = 0;
    if (!table_.empty()) {
      const int32_t entry = table_[static_cast<size_t>(scaled - low)];
      if (entry == kNone) return i;
      original = entry;
    } else {
      const std::optional<int64_t> inverse = InvertScaledSample(scaled, gain_);
      if (!inverse) return i;
      original = *inverse;
    }
    PutSample(at, bytesPerSample_, original);
  }
  return count;
}

// Builds the table anew on each call, 65536 entries for 16 bits; a GainInverse kept across
// stretches of one gain avoids that.
size_t InvertGain(unsigned char* samples, size_t count, const SampleFormat& format, int64_t gain) {
  return GainInverse(format, gain).Apply(samples, count);
}

}  // namespace quorvel
