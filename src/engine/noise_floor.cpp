// SPDX-License-Identifier: MIT
#include "engine/noise_floor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/format_kernels.h"
#include "engine/frame_energies.h"

namespace quorvel {
namespace {

// Finds the stretch of audio with the least energy and gives its levels in dB of full scale.
// QuietestStretch has EnergyReader sum the energy of short steps, builds each candidate stretch
// from those sums and keeps the smallest StepEnergy. The levels are derived only if that sum is
// finite, and MeasurePeaks then goes over the chosen stretch once more for its peak and loudest
// frame. The reader is therefore asked again for frames it has already delivered, at most 1024 at
// a time.
constexpr int32_t kChunkFrames = 1024;

// The energy of a run of frames: exact for integers; floats in long double, with a flag for a
// sample that is not finite.
struct StepEnergy {
  unsigned __int128 integer = 0;
  long double real = 0.0L;
  bool notFinite = false;

  StepEnergy& operator+=(const StepEnergy& other) {
    integer += other.integer;
    real += other.real;
    notFinite = notFinite || other.notFinite;
    return *this;
  }
  // A sum with a value that is not finite ranks above every finite one, so it wins only when there
  // is no other. One format fills either the integer or the real part and leaves the other at 0 on
  // both sides, so the part in use decides.
  bool operator<(const StepEnergy& other) const {
    if (notFinite != other.notFinite) return other.notFinite;
    return integer != other.integer ? integer < other.integer : real < other.real;
  }
};

// Keeps the caller's reader by reference, so the reader must outlive it. The three vectors are
// scratch space reused from block to block, and the sample format picks the one that is filled.
class EnergyReader {
 public:
  EnergyReader(const FrameReader& read, const SampleFormat& format)
      : read_(read), format_(format) {}

  // The energy of the `count` frames from `first` on.
  StepEnergy Of(int32_t first, int32_t count) {
    StepEnergy total;
    for (int32_t done = 0; done < count;) {
      const std::span<const unsigned char> bytes =
          read_(first + done, std::min(count - done, kChunkFrames));
      const auto frames = static_cast<int32_t>(bytes.size() / format_.BytesPerFrame());
      total += OfFrames(bytes.data(), frames);
      // Moves on by the frames that came back, not by those asked for, so the next read continues
      // after a short one.
      done += frames;
    }
    return total;
  }

 private:
  StepEnergy OfFrames(const unsigned char* frames, int32_t count) {
    StepEnergy energy;
    if (format_.IsFloat()) {
      real_.resize(static_cast<size_t>(count));
      RealFrameEnergies(frames, count, format_, real_.data());
      for (const double e : real_) {
        if (std::isfinite(e)) {
          energy.real += e;
        } else {
          energy.notFinite = true;
        }
      }
    } else if (format_.bytesPerSample == 4) {
      // The square of a 32-bit sample reaches 2^62, so four channels at full scale already need
      // more than 64 bits. A 24-bit square is at most 2^46 and leaves room for many channels.
      wide_.resize(static_cast<size_t>(count));
      WideFrameEnergies(frames, count, format_, wide_.data());
      for (const unsigned __int128 e : wide_) energy.integer += e;
    } else {
      narrow_.resize(static_cast<size_t>(count));
      NarrowFrameEnergies(frames, count, format_, narrow_.data());
      for (const uint64_t e : narrow_) energy.integer += e;
    }
    return energy;
  }

  const FrameReader& read_;
  SampleFormat format_;
  std::vector<double> real_;
  std::vector<unsigned __int128> wide_;
  std::vector<uint64_t> narrow_;
};

double Decibels(long double ratio) {
  // The ratio is one of amplitudes, hence the factor 20: 0.5 gives -6.02 dB. Zero has no logarithm
  // and becomes minus infinity.
  return ratio > 0 ? static_cast<double>(20.0L * std::log10(ratio))
                   : -std::numeric_limits<double>::infinity();
}

// The peak and the loudest frame of the stretch, read again.
void MeasurePeaks(const FrameReader& read, const SampleFormat& format, NoiseFloor& floor) {
  const auto fullScale = static_cast<long double>(format.FullScale());
  long double peak = 0.0L;
  long double loudest = 0.0L;  // 2 * sum of squares / C of the loudest frame
  const int32_t frameBytes = format.BytesPerFrame();
  for (int32_t done = 0; done < floor.frames;) {
    const std::span<const unsigned char> bytes =
        read(floor.first + done, std::min(floor.frames - done, kChunkFrames));
    const auto frames = static_cast<int32_t>(bytes.size() / frameBytes);
    for (int32_t i = 0; i < frames; ++i) {
      const unsigned char* frame = bytes.data() + static_cast<size_t>(i) * frameBytes;
      long double squares = 0.0L;
      for (int32_t c = 0; c < format.channels; ++c) {
        const unsigned char* at = frame + c * format.bytesPerSample;
        const long double s =
            format.IsFloat() ? FloatSampleAt(at, format.bytesPerSample)
                             : static_cast<long double>(IntegerSampleAt(at, format.bytesPerSample));
        if (!std::isfinite(s)) continue;
        peak = std::max(peak, std::fabs(s));
        squares += s * s;
      }
      // With full scale F, a stereo frame of F and 0 weighs 2 * F^2 / 2 = F^2, which is 0 dB. The
      // square root is left until after the loop, since it does not change which frame is loudest.
      loudest = std::max(loudest, 2.0L * squares / format.channels);
    }
    done += frames;
  }
  floor.peakDb = Decibels(peak / fullScale);
  floor.loudestFrameDb = Decibels(std::sqrt(loudest) / fullScale);
}

}  // namespace

NoiseFloor QuietestStretch(const FrameReader& read, int32_t begin, int32_t end,
                           const SampleFormat& format, int32_t stretchFrames, int32_t stepFrames) {
  NoiseFloor floor;
  if (end <= begin || stretchFrames < 1 || stepFrames < 1) return floor;
  EnergyReader energies(read, format);
  const int32_t available = end - begin;
  std::optional<StepEnergy> quietest;
  if (available <= stretchFrames) {
    floor.first = begin;
    floor.frames = available;
    quietest = energies.Of(begin, available);
  } else {
    // The energies of the steps, then each stretch as the sum of the steps it is made of (a
    // stretch that is no whole number of steps takes the rest of its last one apart).
    const int32_t stepsPerStretch = std::max(stretchFrames / stepFrames, 1);
    // For 100 frames, a stretch of 25 and steps of 10, a stretch has 2 whole steps and a rest of
    // 5. That makes 75 / 10 + 2 = 9 steps and 8 candidates, the last one covering frames 70 to 94.
    const int32_t steps = (available - stretchFrames) / stepFrames + stepsPerStretch;
    std::vector<StepEnergy> step(static_cast<size_t>(steps));
    for (int32_t k = 0; k < steps; ++k) {
      step[static_cast<size_t>(k)] = energies.Of(begin + k * stepFrames, stepFrames);
    }
    const int32_t rest = stretchFrames - stepsPerStretch * stepFrames;
    for (int32_t k = 0; k + stepsPerStretch <= steps; ++k) {
      const int32_t first = begin + k * stepFrames;
      if (first + stretchFrames > end) break;
      StepEnergy total;
      for (int32_t j = 0; j < stepsPerStretch; ++j) total += step[static_cast<size_t>(k + j)];
      if (rest > 0) total += energies.Of(first + stepsPerStretch * stepFrames, rest);
      // Strictly less, so the earliest of equal stretches stays.
      if (!quietest || total < *quietest) {
        quietest = total;
        floor.first = first;
      }
    }
    floor.frames = stretchFrames;
  }
  // Here `found` stays false although `first` and `frames` may already be set, so callers must
  // check `found` before they use them.
  if (!quietest || quietest->notFinite) return floor;
  floor.found = true;
  const long double squares =
      format.IsFloat() ? quietest->real : static_cast<long double>(quietest->integer);
  // Multiplied in long double, because frames times channels can pass the range of int32_t.
  const long double samples = static_cast<long double>(floor.frames) * format.channels;
  const auto fullScale = static_cast<long double>(format.FullScale());
  floor.silent = squares == 0.0L;
  floor.rmsDb = Decibels(std::sqrt(squares / samples) / fullScale);
  floor.levelDb = Decibels(std::sqrt(2.0L * squares / samples) / fullScale);
  MeasurePeaks(read, format, floor);
  return floor;
}

}  // namespace quorvel
