// SPDX-License-Identifier: MIT
#include "job/loudness_plan.h"

#include <cmath>

#include "engine/loudness_pass.h"
#include "engine/wav_file.h"

namespace quorvel {

// Turns a measurement of the audio a file keeps into the gain its rewrite applies and the levels
// to report. MeasureKeptLoudness runs the pass, and its reading goes to PlanLoudness together with
// a gain decision that is already made. PlanLoudness derives the scaling, drops it when
// IsUnityScaling finds it would change nothing, and has FactsAfterGain work out the levels that
// result. The functions share no state.
KeptLoudness MeasureKeptLoudness(WavFile& wav, const KeptAudio& kept, int32_t threads, bool ranges,
                                 ProgressIndicator* progress) {
  SampleRange range;
  LoudnessPassOptions options;
  options.threads = threads;
  options.ranges = ranges;
  options.firstFrame = kept.first;
  options.frameCount = kept.frames;
  options.sampleRange = &range;
  LoudnessMeter meter = MeasureLoudness(wav, options, progress);
  // The pass fills `range` through options.sampleRange, so the result can only be put together
  // after MeasureLoudness has returned.
  return {std::move(meter), range};
}

LoudnessGoal GoalOf(const TrimSettings& settings) {
  return {static_cast<double>(settings.loudnessTarget), TruePeakCeilingDb(settings)};
}

LoudnessFacts FactsAfterGain(const LoudnessReading& reading, double gainDb) {
  LoudnessFacts facts;
  facts.measured = true;
  // An infinite loudness marks audio without a measurable one; adding a finite gain below leaves
  // it infinite.
  facts.measurable = std::isfinite(reading.integratedLufs);
  facts.lufsBefore = reading.integratedLufs;
  facts.truePeakBefore = LevelDb(reading.truePeak);
  facts.lufsAfter = facts.lufsBefore + gainDb;
  facts.truePeakAfter = facts.truePeakBefore + gainDb;
  facts.loudnessRange = reading.loudnessRange;
  facts.maxMomentaryAfter = reading.maxMomentaryLufs + gainDb;
  facts.maxShortTermAfter = reading.maxShortTermLufs + gainDb;
  return facts;
}

bool IsUnityScaling(const PassScaling& scaling, const SampleFormat& format) {
  // Only the gain for the file's own sample kind is compared, and exactly, so the slightest
  // difference still counts as a change.
  return format.IsFloat() ? scaling.floatGain == 1.0 : scaling.integerGain == WavFile::kUnityGain;
}

LoudnessPlan PlanLoudness(const LoudnessReading& reading, const LoudnessDecision& decision,
                          const LoudnessGoal& goal, const SampleFormat& format) {
  LoudnessPlan plan;
  if (decision.needed) {
    plan.scaling = ScalingForGain(decision.gainDb, reading, goal.ceilingDbtp, format);
    plan.due = !IsUnityScaling(plan.scaling.pass, format);
  }
  // The facts use the gain the scaling really has, not the one decided on. When nothing is due the
  // gain is 0, so the levels after equal those before; with 3.5 dB, -19.5 LUFS becomes -16.0.
  plan.facts = FactsAfterGain(reading, plan.due ? plan.scaling.gainDb : 0.0);
  plan.facts.normalizing = true;
  plan.facts.targetLufs = goal.targetLufs;
  plan.facts.ceilingDbtp = goal.ceilingDbtp;
  plan.facts.ceilingLimited = decision.measurable && decision.ceilingLimited;
  return plan;
}

}  // namespace quorvel
