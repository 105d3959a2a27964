// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

// A folder only its user may enter, for files that may hold a copy of the user's audio: the
// folder must be a real folder (never a symbolic link), belong to the user, and lie in a folder
// that belongs to the user or to root and that no one else may change (or has the sticky bit).
// `label` names it in errors ("the journal folder").

// Creates what is missing of it (mode 0700, its parents as well) and takes away any access of
// others; raises IoError, naming the folder and the reason, when it can't be made or used.
void MakePrivateFolder(const std::string& folder, const std::string& label);

// The same checks without creating or changing anything: false when the folder does not exist;
// raises IoError when it exists and is not to be trusted.
bool CheckPrivateFolder(const std::string& folder, const std::string& label);

}  // namespace quorvel
