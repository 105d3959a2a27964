// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "job/loudness_facts.h"
#include "job/loudness_plan.h"
#include "job/peak_spots.h"

namespace quorvel {

class WavFile;

// A peak normalization to this level (dB) or higher gets its true peak checked: below it, the
// inter-sample peaks of music would have to stand more than 3 dB above its samples to pass
// 0 dBTP.
inline constexpr double kTruePeakCheckFromDb = -3.0;

// The true peak of the kept audio as the open file's gain (WavFile::Gain, FloatGain) scales it,
// measured by the loudness meter on the stretches around its highest samples (`spots`, of the
// audio before the cuts) and on nothing else: a bound on its cost whatever the file's length, and
// a reading that can stay under the true peak of the whole where a higher one stands elsewhere.
// Reads through the file's own reads; I/O errors travel on.
TruePeakCheck CheckScaledTruePeak(WavFile& wav, const std::vector<PeakSpots::Spot>& spots,
                                  const KeptAudio& kept);

}  // namespace quorvel
