// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel::test {

// A preview's log text in the words a real run uses: what it says would be done, said as done.
std::string InRunWords(std::string text);

}  // namespace quorvel::test
