// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

#include "engine/loudness_meter.h"
#include "engine/loudness_pass.h"
#include "engine/sample_format.h"

namespace quorvel {

// The loudness a normalization aims at, and the true peak it must not pass.
struct LoudnessGoal {
  double targetLufs = -16.0;
  double ceilingDbtp = -1.0;
};

// A file whose gain would change its loudness by at most this much is left alone (when its true
// peak is at or under the ceiling): one within this much of the target, or one that the ceiling
// keeps from coming closer.
inline constexpr double kLoudnessToleranceLu = 0.5;

struct LoudnessDecision {
  // False when nothing of the audio passes the gates (silence, or less than 400 ms): no gain
  // brings it to a loudness.
  bool measurable = false;
  bool needed = false;
  // The gain the audio needs: target - loudness, or less where the ceiling allows no more.
  double gainDb = 0.0;
  // The ceiling lowered the gain (also when it leaves the audio alone); reachedLufs is then the
  // loudness that the ceiling allows.
  bool ceilingLimited = false;
  double reachedLufs = 0.0;  // the loudness after gainDb (the loudness as it is when not needed)
};

// The gain that brings audio of this integrated loudness and true peak (linear, the meter's full
// scale) to the goal's target, lowered so that its true peak stays at or under the ceiling.
// Not needed when it would change the loudness by at most kLoudnessToleranceLu (exactly that
// much included) and the true peak is at or under the ceiling; always needed when the true peak
// is over the ceiling.
LoudnessDecision DecideLoudnessGain(double integratedLufs, double truePeak,
                                    const LoudnessGoal& goal);

// One gain for several files (an album): their loudness together (AlbumLoudness) and the
// highest of their true peaks, so that their levels relative to each other stay.
LoudnessDecision DecideAlbumGain(double albumLufs, std::span<const LoudnessReading> files,
                                 const LoudnessGoal& goal);

// How the rewrite pass carries out a gain of `gainDb` on audio with `reading`'s peaks, and the
// gain it then makes (20 log10 of it). Integers: G = floor(8192 * 10^(gainDb / 20)) in double,
// lowered to the largest gain that cannot clip (floor(2^13 * F / peak)) and to the largest that
// keeps the true peak of the scaled samples, rounding toward minus infinity included, at or under
// the ceiling. Floats: the factor 10^(gainDb / 20), lowered so that the true peak times it stays
// at or under the ceiling.
struct LoudnessScaling {
  PassScaling pass;
  double gainDb = 0.0;
};
LoudnessScaling ScalingForGain(double gainDb, const LoudnessReading& reading, double ceilingDbtp,
                               const SampleFormat& format);

}  // namespace quorvel
