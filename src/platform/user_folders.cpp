// SPDX-License-Identifier: MIT
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvel {
namespace {

// Finds the user's home and base folders and creates folder paths. Variables pass through one
// filter that turns an unset or relative value into an empty string, which then leads on to the
// next source: base variable, HOME, account entry.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteVariable("HOME");
  if (home.empty()) {
    if (const struct passwd* account = ::getpwuid(::getuid()); account != nullptr) {
      if (account->pw_dir != nullptr && account->pw_dir[0] == '/') home = account->pw_dir;
    }
  }
  return home;
}

std::string XdgBaseFolder(const char* variable, const char* underHome) {
  const std::string base = AbsoluteVariable(variable);
  if (!base.empty()) return base;
  const std::string home = HomeFolder();
  return home.empty() ? "" : home + "/" + underHome;
}

bool MakeFolders(const std::string& folder, mode_t mode) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    // For "/a/b" this is "/a", then the whole path. An existing entry passes even if it is no
    // folder, so callers check the result.
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace quorvel
