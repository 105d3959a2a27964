// SPDX-License-Identifier: MIT
#include "settings/settings_location.h"

#include <sys/stat.h>

#include "platform/user_folders.h"

namespace quorvel {
// Chooses the settings file by looking at the disk at each call, and prepares the folder it lies
// in. The choice uses lstat, so a link in the working directory counts even if its target is
// missing.
std::string SettingsFilePath() {
  struct stat info {};
  if (::lstat(kWorkingDirectorySettingsFile, &info) == 0) return kWorkingDirectorySettingsFile;
  const std::string config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  // Without any home folder the working directory is the only place left.
  if (config.empty()) return kWorkingDirectorySettingsFile;
  return config + "/quorvel/Quorvel.ini";
}

bool CreateSettingsFolder(const std::string& settingsFile) {
  const size_t end = settingsFile.find_last_of('/');
  if (end == std::string::npos || end == 0) return true;
  const std::string folder = settingsFile.substr(0, end);
  if (!MakeFolders(folder, 0700)) return false;
  struct stat info {};
  // MakeFolders also succeeds when a plain file has the name, so the kind is checked here.
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace quorvel
