// SPDX-License-Identifier: MIT
#include "settings/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvel {
namespace {

std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

// $HOME, or the home folder of the user's account when it is unset.
std::string HomeFolder() {
  std::string home = AbsoluteVariable("HOME");
  if (home.empty()) {
    if (const struct passwd* account = ::getpwuid(::getuid()); account != nullptr) {
      if (account->pw_dir != nullptr && account->pw_dir[0] == '/') home = account->pw_dir;
    }
  }
  return home;
}

std::string ConfigFolder() {
  const std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
  if (!config.empty()) return config;
  const std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.config";
}

}  // namespace

std::string SettingsFilePath() {
  struct stat info {};
  if (::lstat(kWorkingDirectorySettingsFile, &info) == 0) return kWorkingDirectorySettingsFile;
  const std::string config = ConfigFolder();
  // Without any home folder the working directory is the only place left.
  if (config.empty()) return kWorkingDirectorySettingsFile;
  return config + "/quorvel/Quorvel.ini";
}

bool CreateSettingsFolder(const std::string& settingsFile) {
  const size_t end = settingsFile.find_last_of('/');
  if (end == std::string::npos || end == 0) return true;
  const std::string folder = settingsFile.substr(0, end);
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace quorvel
