// SPDX-License-Identifier: MIT
#include "job/sector_hashes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/format_kernels.h"
#include "platform/checksum.h"

namespace quorvel {
namespace {

using Sector = std::array<unsigned char, kSectorBytes>;

uint64_t HashOf(const unsigned char* bytes, size_t size) {
  return SectorChecksum(bytes, size);
}

// A sample torn after its first `written` bytes: those are of the scaled sample, the rest of
// the sample as before. Tries every sample that fits; `candidate` holds the sector with that
// sample left open and is left with the one whose hash is `after`.
bool CompleteTornSample(unsigned char* candidate, size_t size, unsigned char* sample,
                        const unsigned char* torn, size_t written, const SectorScaler& scaler,
                        uint64_t after) {
  const auto bytes = static_cast<size_t>(scaler.format.bytesPerSample);
  const size_t unknown = written <= 2 ? written : bytes - written;
  const size_t count = size_t{1} << (8 * unknown);
  if (written <= 2) {
    // The unknown bytes are the first ones before the scaling: each choice scaled, and kept
    // where its first bytes come out as the ones written.
    thread_local std::vector<unsigned char> choices;  // up to 256 KiB, kept for the next sample
    choices.resize(count * bytes);
    for (size_t v = 0; v < count; ++v) {
      unsigned char* choice = choices.data() + v * bytes;
      std::memcpy(choice, torn, bytes);
      for (size_t i = 0; i < unknown; ++i) choice[i] = static_cast<unsigned char>(v >> (8 * i));
    }
    scaler.Scale(choices.data(), count);
    for (size_t v = 0; v < count; ++v) {
      const unsigned char* choice = choices.data() + v * bytes;
      if (std::memcmp(choice, torn, written) != 0) continue;
      std::memcpy(sample, choice, bytes);
      if (HashOf(candidate, size) == after) return true;
    }
    return false;
  }
  // The unknown bytes are the last ones after the scaling: each choice is tried as it is.
  std::memcpy(sample, torn, written);
  for (size_t v = 0; v < count; ++v) {
    for (size_t i = 0; i < unknown; ++i) {
      sample[written + i] = static_cast<unsigned char>(v >> (8 * i));
    }
    if (HashOf(candidate, size) == after) return true;
  }
  return false;
}

// A write that stopped inside the sector: its first bytes are scaled, the rest as before, the
// boundary anywhere (inside a sample too).
bool CompleteTornWrite(unsigned char* sector, size_t size, const unsigned char* scaled,
                       const SectorScaler& scaler, uint64_t after) {
  const auto bytes = static_cast<size_t>(scaler.format.bytesPerSample);
  Sector candidate;
  std::memcpy(candidate.data(), scaled, size);
  for (size_t at = 0; at < size; at += bytes) {
    if (at > 0 && HashOf(candidate.data(), size) == after) {
      std::memcpy(sector, candidate.data(), size);
      return true;
    }
    for (size_t written = 1; written < bytes; ++written) {
      if (CompleteTornSample(candidate.data(), size, candidate.data() + at, sector + at, written,
                             scaler, after)) {
        std::memcpy(sector, candidate.data(), size);
        return true;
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
    // The first disk sector as before, the second as after.
    Sector candidate;
    std::memcpy(candidate.data(), scaled.data(), diskSplit);
    std::memcpy(candidate.data() + diskSplit, sector + diskSplit, size - diskSplit);
    if (HashOf(candidate.data(), size) == hash.after) {
      std::memcpy(sector, candidate.data(), size);
      return true;
    }
  }
  return CompleteTornWrite(sector, size, scaled.data(), scaler, hash.after);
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

void HashSectors(std::span<const unsigned char> before, std::span<const unsigned char> after,
                 std::vector<SectorHash>& hashes) {
  for (size_t at = 0; at < before.size(); at += kSectorBytes) {
    const size_t size = std::min<size_t>(kSectorBytes, before.size() - at);
    hashes.push_back({HashOf(before.data() + at, size), HashOf(after.data() + at, size)});
  }
}

bool ResolveSectors(std::span<unsigned char> bytes, std::span<const SectorHash> hashes,
                    const SectorScaler& scaler, size_t diskSplit) {
  const size_t sectors = (bytes.size() + kSectorBytes - 1) / kSectorBytes;
  if (sectors != hashes.size()) return false;
  for (size_t i = 0; i < sectors; ++i) {
    const size_t at = i * kSectorBytes;
    const size_t size = std::min<size_t>(kSectorBytes, bytes.size() - at);
    if (!ResolveSector(bytes.data() + at, size, hashes[i], scaler, diskSplit)) return false;
  }
  return true;
}

}  // namespace quorvel
