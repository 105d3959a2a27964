// SPDX-License-Identifier: MIT
#pragma once

#include "engine/sample_kernels.h"

namespace quorvel::test {

// Makes the sample kernels use one instruction set while it lives, then restores the one that
// was in use. `Active()` is false when the processor doesn't run the set.
class KernelSetScope {
 public:
  explicit KernelSetScope(KernelSet set);
  ~KernelSetScope();
  KernelSetScope(const KernelSetScope&) = delete;
  KernelSetScope& operator=(const KernelSetScope&) = delete;

  bool Active() const { return active_; }

 private:
  KernelSet previous_;
  bool active_;
};

// "Portable", "Sse2", "Avx2": for test names.
const char* KernelSetName(KernelSet set);

}  // namespace quorvel::test
