// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/peak_observer.h"
#include "engine/sample_format.h"

namespace quorvel {

// Where the audio holds its highest samples: of the stretches of kStretchFrames frames that the
// peak pass measures, the kSpots with the largest magnitude (the earlier of two alike), for a look
// at the inter-sample peaks a normalization to near full scale makes there. Another observer of
// the pass (the sector hashes of a synced scaling) still sees every block.
class PeakSpots : public PeakObserver {
 public:
  static constexpr int64_t kStretchFrames = 1024;
  static constexpr size_t kSpots = 8;

  PeakSpots(const SampleFormat& format, PeakObserver* next);

  int BlocksAhead() const override { return next_ != nullptr ? next_->BlocksAhead() : 0; }
  void BlockRead(int64_t block, std::span<const unsigned char> bytes) override;
  void Drain() noexcept override;
  int64_t StretchFrames() const override { return kStretchFrames; }
  void StretchMeasured(int64_t firstFrame, int64_t frames, const SampleRange& range) override;

  struct Spot {
    int64_t firstFrame = 0;
    int64_t frames = 0;
    double magnitude = 0.0;  // the largest sample magnitude (integers: max(-min, max))
  };
  // The spots, in the order of the audio.
  std::vector<Spot> Spots() const;

 private:
  void Consider(const Spot& spot);

  SampleFormat format_;
  PeakObserver* next_;
  std::vector<Spot> spots_;  // a min-heap by magnitude
};

}  // namespace quorvel
