// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

// The settings file of the working directory, which is used when it exists.
inline constexpr const char* kWorkingDirectorySettingsFile = "./Quorvel.ini";

// Where the settings live, found again at each access: ./Quorvel.ini when that file exists in
// the working directory; otherwise $XDG_CONFIG_HOME/quorvel/Quorvel.ini, with ~/.config in place
// of $XDG_CONFIG_HOME when that is unset, empty or not an absolute path.
std::string SettingsFilePath();

// Creates the folders up to the settings file's own (mode 0700, as the user's configuration
// folders are), those that are missing. False when one can't be made.
bool CreateSettingsFolder(const std::string& settingsFile);

}  // namespace quorvel
