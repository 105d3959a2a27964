// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>

namespace quorvel {

// The user's home folder: $HOME when it is an absolute path, else the home folder of the user's
// account; empty when neither is known.
std::string HomeFolder();

// A base folder of the XDG layout: the variable's value when it is an absolute path, else
// underHome inside the home folder ("~/.config" for XDG_CONFIG_HOME); empty without a home.
std::string XdgBaseFolder(const char* variable, const char* underHome);

// Creates each missing folder of the absolute path `folder` with `mode`, as mkdir -p does.
// False, with errno set, when one can't be made.
bool MakeFolders(const std::string& folder, mode_t mode);

}  // namespace quorvel
