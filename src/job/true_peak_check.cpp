// SPDX-License-Identifier: MIT
#include "job/true_peak_check.h"

#include <algorithm>

#include "engine/loudness_meter.h"
#include "engine/loudness_pass.h"
#include "engine/wav_file.h"
#include "job/sector_hashes.h"

namespace quorvel {
namespace {

// Frames before a stretch that prime the meter's interpolator (its memory is 13 frames at 4x, 25
// at 2x), and after it, for the interpolated values that come out late. The library's
// interpolator takes some 600 instructions a sample: the fewer frames, the cheaper the check.
constexpr int64_t kPrimeFrames = 64;
constexpr int64_t kTailFrames = 32;

// The frames [first, first + count) of the file, scaled as the rewrite pass scales them, as the
// meter takes them.
MeterSamples ScaledFrames(WavFile& wav, int64_t first, int64_t count) {
  const SampleFormat format = wav.Format();
  // Held as 64-bit words, so that the scaling kernels may read the bytes as samples of any size.
  std::vector<uint64_t> words((static_cast<size_t>(format.BytesOf(count)) + 7) / 8);
  auto* const bytes = reinterpret_cast<unsigned char*>(words.data());
  wav.ReadFrameBytes({bytes, words.size() * 8}, first, static_cast<int32_t>(count));
  const auto samples = static_cast<size_t>(count * format.channels);
  SectorScaler{format, wav.Gain(), wav.FloatGain()}.Scale(bytes, samples);
  return MeterSamplesOf(bytes, samples, format);
}

}  // namespace

TruePeakCheck CheckScaledTruePeak(WavFile& wav, const std::vector<PeakSpots::Spot>& spots,
                                  const KeptAudio& kept) {
  TruePeakCheck check;
  if (!CanMeasureLoudness(wav)) return check;
  const int64_t keptEnd = kept.first + kept.frames;
  double truePeak = 0.0;
  for (const PeakSpots::Spot& spot : spots) {
    const int64_t first = std::max(spot.firstFrame, kept.first);
    const int64_t end = std::min(spot.firstFrame + spot.frames + kTailFrames, keptEnd);
    if (first >= end) continue;
    const int64_t primeFirst = std::max(first - kPrimeFrames, kept.first);
    truePeak =
        std::max(truePeak, TruePeakOfStretch(wav.Format().channels, wav.SampleRate(),
                                             ScaledFrames(wav, primeFirst, first - primeFirst),
                                             ScaledFrames(wav, first, end - first)));
  }
  check.checked = true;
  check.truePeakAfter = LevelDb(truePeak);
  return check;
}

}  // namespace quorvel
