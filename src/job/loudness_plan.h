// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "engine/format_kernels.h"
#include "engine/loudness_gain.h"
#include "engine/loudness_meter.h"
#include "engine/progress_indicator.h"
#include "engine/sample_format.h"
#include "job/loudness_facts.h"
#include "settings/trim_settings.h"

namespace quorvel {

class WavFile;

// The audio a plan keeps: `frames` frames from `first` on, as the cuts leave them.
struct KeptAudio {
  int64_t first = 0;
  int64_t frames = 0;
};

// What the loudness pass over the kept audio read: the finished meter (for an album's loudness),
// and the range of the samples it measured.
struct KeptLoudness {
  LoudnessMeter meter;
  SampleRange range;

  const LoudnessReading& Reading() const { return meter.Reading(); }
};

// Measures the kept audio of the open file with `threads` threads; `ranges` adds the loudness
// range and the largest windows (which a version-2 bext holds). A mono file is one channel, as
// BS.1770-4 measures it. I/O errors travel on as the level pass's do.
KeptLoudness MeasureKeptLoudness(WavFile& wav, const KeptAudio& kept, int32_t threads, bool ranges,
                                 ProgressIndicator* progress);

// The goal of the settings' loudness normalization.
LoudnessGoal GoalOf(const TrimSettings& settings);

// How a loudness normalization scales a file: whether it does, with what gain, and its facts.
struct LoudnessPlan {
  bool due = false;
  LoudnessScaling scaling;
  LoudnessFacts facts;
};

// The plan for a file whose kept audio read `reading`: the gain of `decision` (the file's own,
// DecideLoudnessGain, or its album's, DecideAlbumGain) as the rewrite pass makes it. A gain that
// the pass would carry out as no change at all is no normalization.
LoudnessPlan PlanLoudness(const LoudnessReading& reading, const LoudnessDecision& decision,
                          const LoudnessGoal& goal, const SampleFormat& format);

// The facts of kept audio that read `reading`, once a gain of `gainDb` is applied.
LoudnessFacts FactsAfterGain(const LoudnessReading& reading, double gainDb);

// A gain the rewrite pass would carry out as no change at all.
bool IsUnityScaling(const PassScaling& scaling, const SampleFormat& format);

}  // namespace quorvel
