// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace quorvel {

// Where an interrupted edit stopped, as its journal tells it: what state the file is in, for a
// user who is to decide whether it is the file that was being cleaned.
struct StoppedEdit {
  enum class Stage {
    kStarted,    // before the pass (zero frames may have been appended)
    kBlock,      // in the rewrite pass, at a block
    kStep,       // in the rewrite pass in steps, at a step
    kFading,     // the audio rewritten; the fades, the truncation and the new header missing
    kFinishing,  // the audio rewritten; the truncation and the new header missing
  };
  Stage stage = Stage::kStarted;
  int64_t at = 0;  // kBlock, kStep: the block or step it stopped at, counted from 1
  int64_t of = 0;  // ... of so many
  // kStarted: a synced scaling in place, which records nothing per block: its audio may be
  // scaled in part (the journal tells every sector apart).
  bool scaledInPart = false;

  bool operator==(const StoppedEdit&) const = default;
};

}  // namespace quorvel
