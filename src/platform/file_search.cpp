// SPDX-License-Identifier: MIT
#include "platform/file_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace quorvel {
namespace {

// The pattern for fnmatch: "[" and "\\" escaped, so that only "*" and "?" are wildcards.
std::string FnmatchPattern(const std::string& pattern) {
  std::string escaped;
  escaped.reserve(pattern.size());
  for (const char c : pattern) {
    if (c == '[' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool NameMatchesPattern(const std::string& name, const std::string& pattern) {
  // glibc compares characters of the locale (LC_CTYPE) where both texts are valid in it, and
  // bytes otherwise. Without FNM_PERIOD a leading dot is not special.
  return ::fnmatch(FnmatchPattern(pattern).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::vector<std::string> FindMatchingFiles(const std::string& pattern) {
  const size_t slash = pattern.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::vector<std::string> names;
  if (namePattern.empty()) return names;

  const std::unique_ptr<DIR, int (*)(DIR*)> dir(
      ::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
  if (!dir) return names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (NameMatchesPattern(name, namePattern) && IsRegularFile(directory + name)) {
      names.push_back(name);
    }
  }
  // A listing that broke off counts as a failed search: nothing found.
  if (errno != 0) return {};
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = directory + name;
  return names;
}

}  // namespace quorvel
