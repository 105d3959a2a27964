// SPDX-License-Identifier: MIT
#pragma once

#include "engine/progress_indicator.h"

namespace quorvel {

// What the progress bar stands for while a file is processed.
enum class JobPhase {
  kCheck,     // the intake: the attributes, an interrupted edit, the header
  kScan,      // the silence search at both ends
  kPeak,      // the peak measurement of a file that normalization may scale
  kLoudness,  // the loudness measurement of the audio a plan keeps
  kAlbum,     // a run's first pass, which measures the files of an album before any is written
  kRewrite,   // applying the plan: padding, moving and scaling
  kCommit,    // the truncation and the new header
};

// The live progress of the work, apart from what it comes to: the progress bar, the phase of the
// file in progress, the place of a batch's file, and the yield to the event loop.
class JobProgress : public ProgressIndicator {
 public:
  // Lets the window handle pending events; does nothing without one.
  virtual void Yield() = 0;
  // The current entry's file enters a phase of its processing.
  virtual void PhaseStarted(JobPhase phase) { (void)phase; }
  // A batch hands its file `number` (counted from 1) of `count` to the job next.
  virtual void BatchFileStarted(int number, int count) {
    (void)number;
    (void)count;
  }
  // A batch that processes several files at a time has `done` of its `count` files done.
  virtual void BatchFilesDone(int done, int count) {
    (void)done;
    (void)count;
  }
};

}  // namespace quorvel
