#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

// Exit statuses of a run without a window.
inline constexpr int kExitProcessed = 0;
inline constexpr int kExitFailed = 1;  // no files matching, an I/O error or another failure
inline constexpr int kExitUsage = 2;   // a bad command line, or nothing to do

// The batch without a window: reads the settings file, runs the batch on the
// command-line words with a console host (log on `out`; help text, errors and, when
// `showProgress`, the progress bar on `err`) and returns the exit status.
int RunHeadlessBatch(const std::vector<std::string>& words, std::FILE* out, std::FILE* err,
                     bool showProgress);

// What a run without a window and without words says on the standard error stream.
std::string NothingToDoText();

}  // namespace quorvel
