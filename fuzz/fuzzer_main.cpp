// SPDX-License-Identifier: MIT
// The libFuzzer target around one entry point; QUORVEL_FUZZ_ENTRY names it (see CMakeLists.txt).

#include <cstddef>
#include <cstdint>

#include "fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::QUORVEL_FUZZ_ENTRY(data, size);
  return 0;
}
