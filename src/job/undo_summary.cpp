// SPDX-License-Identifier: MIT
#include "job/undo_summary.h"

#include <cctype>
#include <vector>

#include "job/format_duration.h"
#include "platform/number_format.h"

namespace quorvel {

// Collects a phrase for each change the plan makes, in a fixed order, joins them with commas and
// capitalizes the first letter. A plan with none of these changes still gets a text, so the result
// is never empty.
std::string UndoSummaryOf(const TrimPlan& plan) {
  // A cut of a few samples shows them: at two decimals it would read as none.
  const auto duration = [&plan](int64_t frames) {
    // The limit is a hundredth of a second: at 44100 Hz, 440 frames are shown with their samples
    // and 441 as seconds alone.
    const DurationForm form =
        frames < plan.sampleRate / 100 ? DurationForm::kSecondsAndSamples : DurationForm::kSeconds;
    return FormatDuration(frames, form, plan.sampleRate);
  };
  std::vector<std::string> parts;
  if (plan.startCut > 0 && plan.EndCut() > 0) {
    parts.push_back("cut " + duration(plan.startCut) + " at the start, " + duration(plan.EndCut()) +
                    " at the end");
  } else if (plan.startCut > 0) {
    parts.push_back("cut " + duration(plan.startCut) + " at the start");
  } else if (plan.EndCut() > 0) {
    parts.push_back("cut " + duration(plan.EndCut()) + " at the end");
  }
  if (plan.compaction.due) parts.push_back("compacted");
  if (plan.normalization.due) {
    // Only the plus is added here; a negative gain brings its own minus sign.
    parts.push_back("normalized by " + std::string(plan.gainDb >= 0 ? "+" : "") +
                    FormatFixed(plan.gainDb, 2) + "dB");
  }
  if (plan.padFrames > 0) parts.push_back(duration(plan.padFrames) + " of silence appended");
  if (plan.truncation.due) parts.push_back("truncated");
  std::string summary;
  for (const std::string& part : parts) summary += (summary.empty() ? "" : ", ") + part;
  if (summary.empty()) summary = "header rewritten";
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  return summary;
}

}  // namespace quorvel
