// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/file_times.h"

namespace quorvel {

// The raised-cosine fades of the kept audio at its cuts (fade_kernels.h): frames of each, 0 for
// none.
struct FadePlan {
  int32_t inFrames = 0;   // its first frames
  int32_t outFrames = 0;  // its last frames

  bool Any() const { return inFrames > 0 || outFrames > 0; }
  bool operator==(const FadePlan&) const = default;
};

// What an edit in place writes once the cuts are made (they change nothing in the file): the
// part of a file's plan that the edit and its journal carry out.
struct EditPlan {
  int32_t padFrames = 0;
  bool rewrite = false;  // the rewrite pass: compaction and/or normalization
  bool scale = false;    // the pass scales by the gain
  bool truncate = false;
  FadePlan fade;                // written once the pass is done
  int32_t passBlockFrames = 0;  // 0 until planned
  // A pass in steps (PassSchedule): the blocks of a group and the steps; 0: in order.
  int32_t groupBlocks = 0;
  int32_t passSteps = 0;
  // Give the file back its times from before the edit once it is committed (KeepFileTime).
  bool keepTimes = false;
  FileTimes timesBefore;

  bool operator==(const EditPlan&) const = default;
};

}  // namespace quorvel
