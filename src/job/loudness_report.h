// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "job/report_wording.h"
#include "job/trim_plan.h"

namespace quorvel {

// The lines of the plan's loudness, after its normalization line: the loudness and true peak
// before and after ("Loudness -19.5 LUFS and true peak -4.2 dBTP before, -16.0 LUFS and -0.7 dBTP
// after, for the target of -16 LUFS (podcasts, stereo)."), what the true-peak ceiling held back
// ("Reached -17.3 LUFS: the true-peak ceiling of -1.0 dBTP allows no more."), audio without a
// loudness to normalize, the album's one gain, and the true peak over 0 dBTP that a peak
// normalization leaves. None for a plan that measured no loudness and checked no true peak.
std::vector<std::string> LoudnessLines(const TrimPlan& plan, const ReportWording& wording);

// A loudness normalization can't reach a file without a loudness: the plan writes this line in
// place of "already normalized".
inline bool NormalizesNothingMeasurable(const TrimPlan& plan) {
  return plan.loudness.normalizing && !plan.loudness.measurable;
}

// The target's text: "-16 LUFS (podcasts, stereo)".
std::string LoudnessTargetText(int32_t lufs);

}  // namespace quorvel
