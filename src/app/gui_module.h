// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Loads the window front end, libquorvel_gui.so, from the program's directory or from
// ../lib/quorvel next to it, and runs its QuorvelGuiMain. Returns its result, or nothing when the
// module can't be loaded; `error` then says why.
std::optional<int> RunGuiModule(int argc, char** argv, std::string& error);

}  // namespace quorvel
