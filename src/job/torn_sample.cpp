// SPDX-License-Identifier: MIT
#include "job/torn_sample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quorvel {
namespace {

uint64_t LittleEndian(const unsigned char* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

// The values `scale` gives to the positions low..high (samples, or the bit patterns of floats,
// in an order the scaling keeps: scale never falls as the position rises) that lie in
// least..most and whose low bytes (modulo `unit`, a power of two) are `residue`. Each candidate
// value is checked at the first position that reaches it (`firstReaching`); where there are more
// candidates than positions, the positions are scaled instead.
template <typename Scale, typename FirstReaching>
void ValuesWithLowBytes(int64_t low, int64_t high, int64_t least, int64_t most, int64_t unit,
                        int64_t residue, Scale scale, FirstReaching firstReaching,
                        std::vector<uint64_t>& values) {
  const int64_t from = std::max(scale(low), least);
  const int64_t to = std::min(scale(high), most);
  if (from > to) return;
  if ((to - from) / unit < high - low) {
    for (int64_t value = from + ((residue - from) & (unit - 1)); value <= to; value += unit) {
      const int64_t position = std::max(low, firstReaching(value));
      if (position <= high && scale(position) == value) {
        values.push_back(static_cast<uint64_t>(value));
      }
    }
    return;
  }
  int64_t last = least - 1;
  for (int64_t position = low; position <= high; ++position) {
    const int64_t value = scale(position);
    if (value == last || value < least || value > most) continue;
    last = value;
    if ((value & (unit - 1)) == residue) values.push_back(static_cast<uint64_t>(value));
  }
}

// Integer samples: s becomes floor(s * gain / 2^13). The original's known high bytes, read as
// a signed number, fix it to one run of consecutive values.
void IntegerValues(const SectorScaler& scaler, const unsigned char* torn, size_t written,
                   std::vector<uint64_t>& values) {
  const auto bytes = static_cast<size_t>(scaler.format.bytesPerSample);
  const int64_t gain = scaler.gain;
  if (gain <= 0) return;
  const int64_t unit = int64_t{1} << (8 * written);
  const size_t highBytes = bytes - written;
  const auto highBits = static_cast<int>(8 * highBytes);
  const uint64_t highPart = LittleEndian(torn + written, highBytes);
  const int64_t signedHigh = static_cast<int64_t>(highPart << (64 - highBits)) >> (64 - highBits);
  const int64_t low = signedHigh * unit;
  const int64_t largest = (int64_t{1} << (8 * bytes - 1)) - 1;
  const auto scale = [gain](int64_t s) {
    return static_cast<int64_t>((static_cast<__int128>(s) * gain) >> 13);
  };
  // The smallest s with s * gain >= value * 2^13.
  const auto firstReaching = [gain](int64_t value) {
    const __int128 product = static_cast<__int128>(value) << 13;
    const __int128 quotient = product / gain;
    return static_cast<int64_t>(quotient * gain < product ? quotient + 1 : quotient);
  };
  // Scaled values outside the sample's range do not occur: the gain never lets the peak clip.
  const auto residue = static_cast<int64_t>(LittleEndian(torn, written));
  ValuesWithLowBytes(low, low + unit - 1, -largest - 1, largest, unit, residue, scale,
                     firstReaching, values);
  for (uint64_t& value : values) value &= (uint64_t{1} << (8 * bytes)) - 1;
}

// 32-bit floats: s becomes float(s * gain) when finite and stays as it is when not. Within one
// sign, the bit patterns of finite floats and of their scaled values rise together.
void FloatValues(const SectorScaler& scaler, const unsigned char* torn, size_t written,
                 std::vector<uint64_t>& values) {
  const double gain = scaler.floatGain;
  if (!(gain > 0) || scaler.format.bytesPerSample != 4) return;
  const int64_t unit = int64_t{1} << (8 * written);
  const auto residue = static_cast<int64_t>(LittleEndian(torn, written));
  const int64_t low = static_cast<int64_t>(LittleEndian(torn + written, 4 - written))
                      << (8 * written);
  const int64_t high = low + unit - 1;
  const int64_t sign = low & 0x80000000;
  constexpr int64_t kLargestFinite = 0x7F7FFFFF;
  // A non-finite sample stays as it is: the torn bytes are its own.
  const int64_t itself = low | residue;
  if ((itself & 0x7FFFFFFF) > kLargestFinite) values.push_back(static_cast<uint64_t>(itself));
  const int64_t finiteHigh = std::min(high, sign | kLargestFinite);
  if (low > finiteHigh) return;
  const auto scale = [gain](int64_t pattern) {
    const float value = std::bit_cast<float>(static_cast<uint32_t>(pattern));
    return int64_t{std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(value) * gain))};
  };
  const auto firstReaching = [&](int64_t value) {
    int64_t from = low;
    int64_t to = finiteHigh + 1;
    while (from < to) {
      const int64_t middle = from + (to - from) / 2;
      if (scale(middle) >= value) {
        to = middle;
      } else {
        from = middle + 1;
      }
    }
    return from;
  };
  ValuesWithLowBytes(low, finiteHigh, sign, sign | kLargestFinite, unit, residue, scale,
                     firstReaching, values);
}

}  // namespace

void TornSampleValues(const SectorScaler& scaler, const unsigned char* torn, size_t written,
                      std::vector<uint64_t>& values) {
  values.clear();
  if (written == 0 || written >= static_cast<size_t>(scaler.format.bytesPerSample)) return;
  if (scaler.format.IsFloat()) {
    FloatValues(scaler, torn, written, values);
  } else {
    IntegerValues(scaler, torn, written, values);
  }
}

}  // namespace quorvel
