// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel::fuzz {

// What happens when an entry finds a broken promise. The handler must not return. By default the
// message goes to stderr and the process aborts, which libFuzzer reports as a crash with the input.
using FailureHandler = void (*)(const std::string& what);
void SetFailureHandler(FailureHandler handler);

// Reports `what` through the failure handler unless `condition` holds.
void Require(bool condition, const std::string& what);

// With QUORVEL_FUZZ_TRACE set in the environment, writes `line` to stderr: what an entry did with
// its input, for looking at a corpus or a regression by hand.
void Trace(const std::string& line);

}  // namespace quorvel::fuzz
