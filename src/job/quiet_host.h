// SPDX-License-Identifier: MIT
#pragma once

#include "job/job_host.h"

namespace quorvel {

// A host that shows nothing of the work it is told about: for work whose results are taken from
// the job itself (an album's first pass, a benchmark).
class QuietHost : public JobHost {
 public:
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}

 private:
  int maximum_ = 100;
};

}  // namespace quorvel
