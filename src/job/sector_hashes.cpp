// SPDX-License-Identifier: MIT
#include "job/sector_hashes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/format_kernels.h"
#include "job/torn_sample.h"
#include "platform/checksum.h"

namespace quorvel {
namespace {

using Sector = std::array<unsigned char, kSectorBytes>;

uint64_t HashOf(const unsigned char* bytes, size_t size) {
  return SectorChecksum(bytes, size);
}

// Puts the `bytes` bytes of `value` (little-endian) at `at`.
void PutSample(unsigned char* at, size_t bytes, uint64_t value) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A write that stopped inside the sector: its first bytes are scaled, the rest as before, the
// boundary anywhere (inside a sample too, which TornSampleValues completes).
bool CompleteTornWrite(unsigned char* sector, size_t size, const unsigned char* scaled,
                       const SectorScaler& scaler, uint64_t after) {
  const auto bytes = static_cast<size_t>(scaler.format.bytesPerSample);
  Sector candidate;  // the samples before `at` as the file holds them, the others scaled
  std::memcpy(candidate.data(), scaled, size);
  thread_local std::vector<uint64_t> values;
  for (size_t at = 0; at < size; at += bytes) {
    if (at > 0 && HashOf(candidate.data(), size) == after) {
      std::memcpy(sector, candidate.data(), size);
      return true;
    }
    for (size_t written = 1; written < bytes; ++written) {
      TornSampleValues(scaler, sector + at, written, values);
      for (const uint64_t value : values) {
        PutSample(candidate.data() + at, bytes, value);
        if (HashOf(candidate.data(), size) == after) {
          std::memcpy(sector, candidate.data(), size);
          return true;
        }
      }
    }
    std::memcpy(candidate.data() + at, sector + at, bytes);
  }
  return false;
}

bool ResolveSector(unsigned char* sector, size_t size, const SectorHash& hash,
                   const SectorScaler& scaler, size_t diskSplit) {
  const uint64_t now = HashOf(sector, size);
  if (now == hash.after) return true;
  const auto samples = size / static_cast<size_t>(scaler.format.bytesPerSample);
  Sector scaled;
  std::memcpy(scaled.data(), sector, size);
  scaler.Scale(scaled.data(), samples);
  if (now == hash.before) {
    std::memcpy(sector, scaled.data(), size);
    return true;
  }
  if (diskSplit > 0 && diskSplit < size) {
    // After a power cut: each of the two disk sectors it spans as before or as after.
    for (const bool firstBefore : {true, false}) {
      Sector candidate;
      std::memcpy(candidate.data(), firstBefore ? scaled.data() : sector, diskSplit);
      std::memcpy(candidate.data() + diskSplit, (firstBefore ? sector : scaled.data()) + diskSplit,
                  size - diskSplit);
      if (HashOf(candidate.data(), size) == hash.after) {
        std::memcpy(sector, candidate.data(), size);
        return true;
      }
    }
  }
  return CompleteTornWrite(sector, size, scaled.data(), scaler, hash.after);
}

// The sector's samples scaled back where they can be: `inverted` of them from the first on are
// (an interruption writes the scaled samples first, so no later one counts once one can't be).
struct Unscaled {
  Sector bytes;
  size_t inverted;
};

Unscaled UnscaledOf(const unsigned char* sector, size_t size, size_t samples,
                    const GainInverse& inverse) {
  Unscaled unscaled;
  std::memcpy(unscaled.bytes.data(), sector, size);
  unscaled.inverted = inverse.Apply(unscaled.bytes.data(), samples);
  return unscaled;
}

// `candidate`, the sector as it was before the scaling if its hash says so, scaled into `sector`.
bool TakeIfBefore(unsigned char* sector, size_t size, Sector& candidate, uint64_t before,
                  const SectorScaler& scaler) {
  if (HashOf(candidate.data(), size) != before) return false;
  scaler.Scale(candidate.data(), size / static_cast<size_t>(scaler.format.bytesPerSample));
  std::memcpy(sector, candidate.data(), size);
  return true;
}

// After a power cut, each of the two disk sectors the sector spans as before or as after.
bool ResolveHalvesByInverse(unsigned char* sector, size_t size, uint64_t before,
                            const SectorScaler& scaler, const GainInverse& inverse,
                            size_t diskSplit, const Unscaled& unscaled) {
  const auto bytes = static_cast<size_t>(scaler.format.bytesPerSample);
  Sector candidate;
  if (unscaled.inverted * bytes >= diskSplit) {  // the first as after
    std::memcpy(candidate.data(), unscaled.bytes.data(), diskSplit);
    std::memcpy(candidate.data() + diskSplit, sector + diskSplit, size - diskSplit);
    if (TakeIfBefore(sector, size, candidate, before, scaler)) return true;
  }
  std::memcpy(candidate.data(), sector, size);  // the second as after
  const size_t rest = (size - diskSplit) / bytes;
  return inverse.Apply(candidate.data() + diskSplit, rest) == rest &&
         TakeIfBefore(sector, size, candidate, before, scaler);
}

// A write that stopped inside the sector: its first samples scaled, the rest as before, the
// boundary anywhere (inside a sample too: TornSampleValues gives what its scaled value can have
// been, and the inverse the sample it was).
bool CompleteTornWriteByInverse(unsigned char* sector, size_t size, uint64_t before,
                                const SectorScaler& scaler, const GainInverse& inverse,
                                const Unscaled& unscaled) {
  const auto bytes = static_cast<size_t>(scaler.format.bytesPerSample);
  Sector candidate;  // the samples before `at` scaled back, the others as the file holds them
  std::memcpy(candidate.data(), sector, size);
  thread_local std::vector<uint64_t> values;
  for (size_t at = 0; at < size; at += bytes) {
    if (at > 0) {
      Sector taken = candidate;
      if (TakeIfBefore(sector, size, taken, before, scaler)) return true;
    }
    for (size_t written = 1; written < bytes; ++written) {
      TornSampleValues(scaler, sector + at, written, values);
      for (const uint64_t value : values) {
        Sector taken = candidate;
        PutSample(taken.data() + at, bytes, value);
        if (inverse.Apply(taken.data() + at, 1) == 1 &&
            TakeIfBefore(sector, size, taken, before, scaler)) {
          return true;
        }
      }
    }
    if (at / bytes >= unscaled.inverted) return false;  // no write leaves this sample
    std::memcpy(candidate.data() + at, unscaled.bytes.data() + at, bytes);
  }
  return false;
}

bool ResolveSectorByInverse(unsigned char* sector, size_t size, uint64_t before,
                            const SectorScaler& scaler, const GainInverse& inverse,
                            size_t diskSplit) {
  const auto samples = size / static_cast<size_t>(scaler.format.bytesPerSample);
  Sector candidate;
  std::memcpy(candidate.data(), sector, size);
  if (TakeIfBefore(sector, size, candidate, before, scaler)) return true;
  const Unscaled unscaled = UnscaledOf(sector, size, samples, inverse);
  if (unscaled.inverted == samples && HashOf(unscaled.bytes.data(), size) == before) {
    return true;  // as after
  }
  if (diskSplit > 0 && diskSplit < size &&
      ResolveHalvesByInverse(sector, size, before, scaler, inverse, diskSplit, unscaled)) {
    return true;
  }
  return CompleteTornWriteByInverse(sector, size, before, scaler, inverse, unscaled);
}

// Resolves each sector of `bytes` (the last one may be shorter) with its hash, by `resolve`;
// false when the hashes are not one a sector or a sector does not resolve.
template <typename Hash, typename Resolve>
bool ResolveEachSector(std::span<unsigned char> bytes, std::span<const Hash> hashes,
                       Resolve resolve) {
  const size_t sectors = (bytes.size() + kSectorBytes - 1) / kSectorBytes;
  if (sectors != hashes.size()) return false;
  for (size_t i = 0; i < sectors; ++i) {
    const size_t at = i * kSectorBytes;
    const size_t size = std::min<size_t>(kSectorBytes, bytes.size() - at);
    if (!resolve(bytes.data() + at, size, hashes[i])) return false;
  }
  return true;
}

}  // namespace

void SectorScaler::Scale(unsigned char* bytes, size_t samples) const {
  if (format.IsFloat()) {
    ScaleFloatSamples(bytes, samples, format, floatGain);
  } else {
    ScaleIntegerSamples(bytes, samples, format, gain);
  }
}

bool SectorHashesFit(const SampleFormat& format, int64_t dataOffset, int64_t blockBytes) {
  const int32_t bytes = format.bytesPerSample;
  return (bytes == 1 || bytes == 2 || bytes == 4) && dataOffset % bytes == 0 &&
         blockBytes % kSectorBytes == 0;
}

void HashEachSector(std::span<const unsigned char> bytes, std::vector<uint64_t>& hashes) {
  for (size_t at = 0; at < bytes.size(); at += kSectorBytes) {
    hashes.push_back(HashOf(bytes.data() + at, std::min<size_t>(kSectorBytes, bytes.size() - at)));
  }
}

void HashSectors(std::span<const unsigned char> before, std::span<const unsigned char> after,
                 std::vector<SectorHash>& hashes) {
  for (size_t at = 0; at < before.size(); at += kSectorBytes) {
    const size_t size = std::min<size_t>(kSectorBytes, before.size() - at);
    hashes.push_back({HashOf(before.data() + at, size), HashOf(after.data() + at, size)});
  }
}

bool ResolveSectorsByInverse(std::span<unsigned char> bytes, std::span<const uint64_t> before,
                             const SectorScaler& scaler, const GainInverse& inverse,
                             size_t diskSplit) {
  return ResolveEachSector(bytes, before, [&](unsigned char* sector, size_t size, uint64_t hash) {
    return ResolveSectorByInverse(sector, size, hash, scaler, inverse, diskSplit);
  });
}

bool ResolveSectors(std::span<unsigned char> bytes, std::span<const SectorHash> hashes,
                    const SectorScaler& scaler, size_t diskSplit) {
  return ResolveEachSector(bytes, hashes,
                           [&](unsigned char* sector, size_t size, const SectorHash& hash) {
                             return ResolveSector(sector, size, hash, scaler, diskSplit);
                           });
}

}  // namespace quorvel
