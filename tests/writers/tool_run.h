// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace quorvel::test {

// What a shell command of another program printed and how it ended.
struct ToolRun {
  int status = -1;     // as pclose gives it; -1 when the command could not be started
  std::string output;  // standard output and standard error
};

// Runs `command` with the shell in `directory`.
ToolRun RunTool(const std::string& directory, const std::string& command);
// Whether `tool` is on the PATH.
bool Installed(const std::string& tool);
// The number after the last `label` in `text` (a summary comes after the per-frame lines).
std::optional<double> LastNumberAfter(const std::string& text, const std::string& label);

}  // namespace quorvel::test
