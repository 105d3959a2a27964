// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// Exit statuses of a batch that ends the program, with a window or without.
inline constexpr int kExitProcessed = 0;  // every file went through (cleaned, or nothing to do)
inline constexpr int kExitFailed = 1;     // a file refused, a word matched nothing, an I/O error
inline constexpr int kExitUsage = 2;      // a bad command line, or nothing to do

}  // namespace quorvel
