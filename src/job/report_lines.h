// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "job/report_wording.h"
#include "job/trim_plan.h"

namespace quorvel {

// The detail lines of a file's report, in their fixed order: the cuts at the start and at the
// end, then compaction, truncation, normalization and padding. A line is written only when the
// plan says so; the wording says whether it is done or would be done.
std::vector<std::string> ReportLines(const TrimPlan& plan, const ReportWording& wording);

// The lines of a hint at dithered or noisy silence, one for each end it concerns (they follow the
// report's lines).
std::vector<std::string> DitherHintLines(const DitherHint& hint, uint32_t sampleRate);
// The lines of the hint that names the level that trims an end's noise, one for each end.
std::vector<std::string> FloorHintLines(const FloorHints& hints, uint32_t sampleRate);
// The hints of a plan, one line for each end that got one (the dither hint or the floor hint),
// the start's first.
std::vector<std::string> HintLines(const TrimPlan& plan);

// The title suffix of a file whose plan was carried out (or previewed).
inline const char* ReportTitle(const TrimPlan& plan, const ReportWording& wording) {
  return plan.nothingChanged ? wording.unchangedTitle : wording.changedTitle;
}

}  // namespace quorvel
