// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "job/trim_plan.h"

namespace quorvel {

// What an edit of `plan` does, in a few words, for the list of edits that can be undone
// ("Cut 1.20s at the start, 0.50s at the end, normalized by +3.10dB, truncated").
std::string UndoSummaryOf(const TrimPlan& plan);

}  // namespace quorvel
