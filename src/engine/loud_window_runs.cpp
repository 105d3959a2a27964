// SPDX-License-Identifier: MIT
#include "engine/loud_window_runs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "engine/frame_energies.h"

namespace quorvel {
namespace {

constexpr int32_t kBlockFrames = 1024;

void EnergiesOf(const unsigned char* frames, int32_t count, const SampleFormat& format,
                uint64_t* out) {
  NarrowFrameEnergies(frames, count, format, out);
}

void EnergiesOf(const unsigned char* frames, int32_t count, const SampleFormat& format,
                unsigned __int128* out) {
  WideFrameEnergies(frames, count, format, out);
}

void EnergiesOf(const unsigned char* frames, int32_t count, const SampleFormat& format,
                double* out) {
  RealFrameEnergies(frames, count, format, out);
}

// The energies of a block of frames around the one asked for, read as a search walks up or down
// the frames [0, limit).
template <typename Energy>
class EnergyCursor {
 public:
  EnergyCursor(const FrameReader& read, const SampleFormat& format, int32_t limit, bool downward)
      : read_(read), format_(format), limit_(limit), downward_(downward) {}

  Energy At(int32_t index) {
    if (index < first_ || index >= first_ + count_) Load(index);
    return energies_[index - first_];
  }

 private:
  void Load(int32_t index) {
    first_ = downward_ ? std::max(index - kBlockFrames + 1, 0) : index;
    count_ = downward_ ? index - first_ + 1 : std::min(kBlockFrames, limit_ - index);
    for (int32_t done = 0; done < count_;) {
      const std::span<const unsigned char> bytes = read_(first_ + done, count_ - done);
      const auto frames = static_cast<int32_t>(bytes.size() / format_.BytesPerFrame());
      if (frames <= 0) throw std::logic_error("LoudWindowRun: the reader gave no frames");
      EnergiesOf(bytes.data(), std::min(frames, count_ - done), format_, energies_ + done);
      done += frames;
    }
  }

  const FrameReader& read_;
  SampleFormat format_;
  int32_t limit_;
  bool downward_;
  int32_t first_ = 0;
  int32_t count_ = 0;
  Energy energies_[kBlockFrames];
};

// The running sum of a window's energies and the test of the rule. Integers: the sum in Sum (64
// bits where twice the largest sum fits, else 128).
template <typename Energy, typename Sum>
struct IntegerWindow {
  Sum sum = 0;
  Sum threshold = 0;  // C * W * T * T; 0: every window is loud

  void Add(Energy e) { sum += static_cast<Sum>(e); }
  void Remove(Energy e) { sum -= static_cast<Sum>(e); }
  bool Loud() const { return 2 * sum >= threshold; }
};

struct RealWindow {
  long double sum = 0.0L;
  int64_t notFinite = 0;  // frames of the window with a NaN or an infinite energy
  long double threshold = 0.0L;

  void Add(double e) {
    if (std::isfinite(e)) {
      sum += e;
    } else {
      ++notFinite;
    }
  }
  void Remove(double e) {
    if (std::isfinite(e)) {
      sum -= e;
    } else {
      --notFinite;
    }
  }
  bool Loud() const { return notFinite > 0 || 2.0L * sum >= threshold; }
};

template <typename Energy, typename Window>
RunScan Upward(const FrameReader& trailRead, const FrameReader& leadRead, int32_t begin,
               int32_t count, const SampleFormat& format, int32_t width, Window window) {
  const int64_t last = int64_t{count} - width;
  if (width < 1 || last < begin) return {};
  EnergyCursor<Energy> trail(trailRead, format, count, false);
  EnergyCursor<Energy> lead(leadRead, format, count, false);
  for (int32_t k = begin; k < begin + width; ++k) window.Add(trail.At(k));
  const int64_t needed = 2 * int64_t{width};
  int64_t run = 0;
  for (int32_t p = begin;; ++p) {
    if (!window.Loud()) {
      run = 0;
    } else if (++run == needed) {
      return {true, static_cast<int32_t>(p - needed + 1), 0};
    }
    if (p == last) break;
    window.Add(lead.At(p + width));
    window.Remove(trail.At(p));
  }
  return {false, 0, static_cast<int32_t>(run)};
}

template <typename Energy, typename Window>
RunScan Downward(const FrameReader& trailRead, const FrameReader& leadRead, int32_t end,
                 const SampleFormat& format, int32_t width, Window window) {
  if (width < 1 || end < width) return {};
  EnergyCursor<Energy> trail(trailRead, format, end, true);
  EnergyCursor<Energy> lead(leadRead, format, end, true);
  for (int32_t k = end - 1; k >= end - width; --k) window.Add(trail.At(k));
  const int64_t needed = 2 * int64_t{width};
  int64_t run = 0;
  for (int32_t q = end - 1;; --q) {
    if (!window.Loud()) {
      run = 0;
    } else if (++run == needed) {
      return {true, static_cast<int32_t>(q + needed), 0};
    }
    if (q == width - 1) break;
    window.Add(lead.At(q - width));
    window.Remove(trail.At(q));
  }
  return {false, 0, static_cast<int32_t>(run)};
}

// The threshold C * W * T * T of integer windows; T * T of 0 or less makes every window loud.
unsigned __int128 IntegerThreshold(const SampleFormat& format, const LoudWindowRule& rule) {
  if (rule.energy.integer <= 0) return 0;
  return static_cast<unsigned __int128>(static_cast<uint64_t>(format.channels)) *
         static_cast<uint64_t>(rule.frames) * static_cast<uint64_t>(rule.energy.integer);
}

// Whether twice the largest sum of a window (W frames of C samples of at most 2^(B-1) in
// magnitude) and the threshold (T * T is below that square) stay below 2^64.
bool FitsIn64Bits(const SampleFormat& format, int32_t width) {
  const int sampleBits = 2 * (format.BitsPerSample() - 1);
  const auto frames = static_cast<uint64_t>(width) * static_cast<uint64_t>(format.channels);
  return std::bit_width(frames) + sampleBits + 1 < 64;
}

// Either search, with the window's arithmetic chosen for the format.
template <typename Search>
RunScan WithWindowOf(const SampleFormat& format, const LoudWindowRule& rule, Search&& search) {
  if (format.IsFloat()) {
    RealWindow window;
    window.threshold = static_cast<long double>(format.channels) * rule.frames * rule.energy.real;
    return search(double{}, window);
  }
  const unsigned __int128 threshold = IntegerThreshold(format, rule);
  if (format.bytesPerSample == 4) {
    return search(static_cast<unsigned __int128>(0),
                  IntegerWindow<unsigned __int128, unsigned __int128>{0, threshold});
  }
  if (FitsIn64Bits(format, rule.frames)) {
    return search(uint64_t{},
                  IntegerWindow<uint64_t, uint64_t>{0, static_cast<uint64_t>(threshold)});
  }
  return search(uint64_t{}, IntegerWindow<uint64_t, unsigned __int128>{0, threshold});
}

}  // namespace

RunScan LowestLoudWindowRun(const FrameReader& trail, const FrameReader& lead, int32_t begin,
                            int32_t count, const SampleFormat& format, const LoudWindowRule& rule) {
  return WithWindowOf(format, rule, [&](auto energy, auto window) {
    return Upward<decltype(energy)>(trail, lead, begin, count, format, rule.frames, window);
  });
}

RunScan HighestLoudWindowRun(const FrameReader& trail, const FrameReader& lead, int32_t end,
                             const SampleFormat& format, const LoudWindowRule& rule) {
  return WithWindowOf(format, rule, [&](auto energy, auto window) {
    return Downward<decltype(energy)>(trail, lead, end, format, rule.frames, window);
  });
}

}  // namespace quorvel
