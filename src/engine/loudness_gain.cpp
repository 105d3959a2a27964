// SPDX-License-Identifier: MIT
#include "engine/loudness_gain.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel {
namespace {

constexpr double kUnityGain = 8192.0;
// How far the true peak of the scaled audio may come out above the true peak times the gain:
// the rounding toward minus infinity moves every sample down by less than one step, which the
// library's interpolating filter turns into less than 1.7 steps (the larger of the sums of its
// positive and of its negative coefficients in any phase: 1.43 at 4x, 1.65 at 2x; 3 kept); its
// samples and sums in float add a relative 2^-23 or so (1e-6 kept).
constexpr double kMarginSteps = 3.0;
constexpr double kRelativeMargin = 1e-6;
// Keeps the cast to 64 bits defined whatever the gain asked: more than any gain that cannot clip
// (2^13 * F / 1 for 32-bit samples is below 2^44).
constexpr double kMaxIntegerGain = 0x1p44;

double LinearOf(double db) {
  return std::pow(10.0, db / 20.0);
}

}  // namespace

LoudnessDecision DecideLoudnessGain(double integratedLufs, double truePeak,
                                    const LoudnessGoal& goal) {
  LoudnessDecision decision;
  decision.reachedLufs = integratedLufs;
  if (!std::isfinite(integratedLufs)) return decision;
  decision.measurable = true;
  const double ceiling = LinearOf(goal.ceilingDbtp);
  const double wanted = goal.targetLufs - integratedLufs;
  // In the linear domain, so that a true peak exactly at the ceiling allows exactly 0 dB.
  const double allowed =
      truePeak > 0.0 ? LevelDb(ceiling / truePeak) : std::numeric_limits<double>::infinity();
  decision.ceilingLimited = allowed < wanted;
  decision.gainDb = std::min(wanted, allowed);
  decision.needed = truePeak > ceiling || std::fabs(decision.gainDb) > kLoudnessToleranceLu;
  if (decision.needed) decision.reachedLufs = integratedLufs + decision.gainDb;
  return decision;
}

LoudnessDecision DecideAlbumGain(double albumLufs, std::span<const LoudnessReading> files,
                                 const LoudnessGoal& goal) {
  double truePeak = 0.0;
  for (const LoudnessReading& file : files) truePeak = std::max(truePeak, file.truePeak);
  return DecideLoudnessGain(albumLufs, truePeak, goal);
}

LoudnessScaling ScalingForGain(double gainDb, const LoudnessReading& reading, double ceilingDbtp,
                               const SampleFormat& format) {
  const double ceiling = LinearOf(ceilingDbtp) * (1.0 - kRelativeMargin);
  LoudnessScaling scaling;
  if (format.IsFloat()) {
    double gain = LinearOf(gainDb);
    if (reading.truePeak > 0.0) gain = std::min(gain, ceiling / reading.truePeak);
    scaling.pass.floatGain = gain;
    scaling.gainDb = LevelDb(gain);
    return scaling;
  }
  // The meter counts integer samples against 2^(B-1); the file's full scale F is one less.
  const double meterFullScale = std::ldexp(1.0, format.BitsPerSample() - 1);
  double gain = std::floor(kUnityGain * LinearOf(gainDb));
  if (reading.truePeak > 0.0) {
    const double room = ceiling - kMarginSteps / meterFullScale;
    gain = std::min(gain, std::floor(kUnityGain * room / reading.truePeak));
  }
  const double peak = reading.samplePeak * meterFullScale;  // exact: a power of two apart
  if (peak > 0.0) {
    gain = std::min(gain, std::floor(kUnityGain * static_cast<double>(format.FullScale()) / peak));
  }
  scaling.pass.integerGain = static_cast<int64_t>(std::clamp(gain, 0.0, kMaxIntegerGain));
  scaling.gainDb = LevelDb(static_cast<double>(scaling.pass.integerGain) / kUnityGain);
  return scaling;
}

}  // namespace quorvel
