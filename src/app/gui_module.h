// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "batch/command_line_parser.h"

namespace quorvel {

// Loads the window front end, libquorvel_gui.so, from the program's directory or from
// ../lib/quorvel next to it, and runs its QuorvelGuiMain with the command line as read. Returns
// its result, or nothing when the module can't be loaded; `error` then says why.
std::optional<int> RunGuiModule(int argc, char** argv, const CommandLine& command,
                                std::string& error);

}  // namespace quorvel
