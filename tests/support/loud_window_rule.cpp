// SPDX-License-Identifier: MIT
#include "support/loud_window_rule.h"

#include <cmath>

#include "support/loud_rule.h"

namespace quorvel::test {

// Judges windows of frames by their summed energy and searches for a run of 2 * width loud windows
// in either direction. Both searches slide one frame at a time and sum each window afresh, so no
// rounding carries over from one to the next. A quiet window resets the run; if the range ends
// first, the open run's length is returned.
bool IsLoudWindowByRule(const unsigned char* frames, int32_t first, int32_t width,
                        const SampleFormat& format, const LoudEnergy& squaredLevel) {
  const int32_t size = format.bytesPerSample;
  const size_t frameBytes = static_cast<size_t>(format.BytesPerFrame());
  const int64_t samples = int64_t{width} * format.channels;
  const unsigned char* at = frames + static_cast<size_t>(first) * frameBytes;
  if (format.IsFloat()) {
    long double sum = 0.0L;
    for (int64_t i = 0; i < samples; ++i) {
      const long double s = FloatSampleByRule(at + i * size, size);
      // The square is tested at double range, so a finite sample of 1e200 also makes the window
      // loud.
      if (!std::isfinite(static_cast<double>(s * s))) return true;
      sum += s * s;
    }
    return 2 * sum >= static_cast<long double>(samples) * squaredLevel.real;
  }
  unsigned __int128 sum = 0;
  for (int64_t i = 0; i < samples; ++i) {
    const __int128 s = IntegerSampleByRule(at + i * size, size);
    sum += static_cast<unsigned __int128>(s * s);
  }
  // Any energy reaches a level of zero or less, and a negative level would turn huge in the
  // unsigned product below.
  if (squaredLevel.integer <= 0) return true;
  return 2 * sum >= static_cast<unsigned __int128>(samples) *
                        static_cast<unsigned __int128>(squaredLevel.integer);
}

RunScan LowestLoudWindowRunByRule(const unsigned char* frames, int32_t begin, int32_t count,
                                  const SampleFormat& format, int32_t width,
                                  const LoudEnergy& squaredLevel) {
  int64_t run = 0;
  for (int32_t p = begin; p + width <= count; ++p) {
    if (!IsLoudWindowByRule(frames, p, width, format, squaredLevel)) {
      run = 0;
    } else if (++run == 2 * int64_t{width}) {
      // Names the run's first window: with width 4, a run of 8 completed at p = 17 began at 10.
      return {true, static_cast<int32_t>(p - run + 1), 0};
    }
  }
  return {false, 0, static_cast<int32_t>(run)};
}

RunScan HighestLoudWindowRunByRule(const unsigned char* frames, int32_t end,
                                   const SampleFormat& format, int32_t width,
                                   const LoudEnergy& squaredLevel) {
  int64_t run = 0;
  for (int32_t q = end - 1; q >= width - 1; --q) {
    if (!IsLoudWindowByRule(frames, q - width + 1, width, format, squaredLevel)) {
      run = 0;
    } else if (++run == 2 * int64_t{width}) {
      // One past the last frame of the run's topmost window: with width 4, starting at q = 27 and
      // completing at q = 20 gives 28.
      return {true, static_cast<int32_t>(q + run), 0};
    }
  }
  return {false, 0, static_cast<int32_t>(run)};
}

}  // namespace quorvel::test
