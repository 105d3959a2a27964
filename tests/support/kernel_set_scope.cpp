// SPDX-License-Identifier: MIT
#include "support/kernel_set_scope.h"

namespace quorvel::test {

// Switches the kernel set for a scope. previous_ is declared before active_, so it's read before
// UseKernelSet changes the set; the destructor puts it back.
KernelSetScope::KernelSetScope(KernelSet set)
    : previous_(ActiveKernelSet()), active_(KernelSetAvailable(set) && UseKernelSet(set) == set) {}

KernelSetScope::~KernelSetScope() {
  UseKernelSet(previous_);
}

const char* KernelSetName(KernelSet set) {
  switch (set) {
    case KernelSet::kPortable:
      return "Portable";
    case KernelSet::kSse2:
      return "Sse2";
    case KernelSet::kAvx2:
      return "Avx2";
  }
  return "Unknown";
}

}  // namespace quorvel::test
