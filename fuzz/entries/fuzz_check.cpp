// SPDX-License-Identifier: MIT
#include "fuzz_check.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel::fuzz {
namespace {

// Failed checks go through a replaceable handler that starts as the abort below, so by default the
// first broken check ends the process.
[[noreturn]] void AbortWithMessage(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

FailureHandler handler = AbortWithMessage;

}  // namespace

void SetFailureHandler(FailureHandler newHandler) {
  handler = newHandler ? newHandler : AbortWithMessage;
}

void Require(bool condition, const std::string& what) {
  if (condition) return;
  handler(what);
  // Keeps callers from running on past a failed condition.
  AbortWithMessage(what);  // a handler that returns
}

void Trace(const std::string& line) {
  // Read once, on the first call; later changes to the variable have no effect.
  static const bool enabled = std::getenv("QUORVEL_FUZZ_TRACE") != nullptr;
  if (enabled) std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace quorvel::fuzz
