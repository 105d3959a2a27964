// SPDX-License-Identifier: MIT
#include "job/peak_spots.h"

#include <algorithm>

namespace quorvel {
namespace {

// The heap keeps the smallest of the spots kept at its top: the one a louder stretch replaces.
// Of two alike the later is smaller, so the earlier stays.
bool Louder(const PeakSpots::Spot& a, const PeakSpots::Spot& b) {
  if (a.magnitude != b.magnitude) return a.magnitude > b.magnitude;
  return a.firstFrame < b.firstFrame;
}

double MagnitudeOf(const SampleRange& range, const SampleFormat& format) {
  if (format.IsFloat()) return range.magnitude;
  return static_cast<double>(std::max(-range.low, range.high));
}

}  // namespace

PeakSpots::PeakSpots(const SampleFormat& format, PeakObserver* next)
    : format_(format), next_(next) {}

void PeakSpots::BlockRead(int64_t block, std::span<const unsigned char> bytes) {
  if (next_ != nullptr) next_->BlockRead(block, bytes);
}

void PeakSpots::StretchMeasured(int64_t firstFrame, int64_t frames, const SampleRange& range) {
  Consider({firstFrame, frames, MagnitudeOf(range, format_)});
}

void PeakSpots::Drain() noexcept {
  if (next_ != nullptr) next_->Drain();
}

void PeakSpots::Consider(const Spot& spot) {
  if (spots_.size() < kSpots) {
    spots_.push_back(spot);
    std::push_heap(spots_.begin(), spots_.end(), Louder);
    return;
  }
  if (!Louder(spot, spots_.front())) return;
  std::pop_heap(spots_.begin(), spots_.end(), Louder);
  spots_.back() = spot;
  std::push_heap(spots_.begin(), spots_.end(), Louder);
}

std::vector<PeakSpots::Spot> PeakSpots::Spots() const {
  std::vector<Spot> spots = spots_;
  std::sort(spots.begin(), spots.end(),
            [](const Spot& a, const Spot& b) { return a.firstFrame < b.firstFrame; });
  return spots;
}

}  // namespace quorvel
