#include "platform/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <optional>

namespace quorvel {
namespace {

// The text as wide characters of the current locale; nothing when it is not valid there.
std::optional<std::wstring> Widen(const std::string& text) {
  std::wstring wide;
  std::mbstate_t state{};
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    wchar_t c = 0;
    const size_t used = std::mbrtowc(&c, next, left, &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) return std::nullopt;
    if (used == 0) return std::nullopt;  // an embedded NUL can't be part of a file name
    wide.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    next += used;
    left -= used;
  }
  return wide;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "*" and "?" matching with backtracking to the last "*": linear in practice, never exponential.
template <typename Text>
bool WildcardMatch(const Text& name, const Text& pattern) {
  size_t n = 0;
  size_t p = 0;
  size_t starP = Text::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != Text::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool NameMatchesPattern(const std::string& name, const std::string& pattern) {
  // Characters of the locale where both texts are valid in it; bytes (ASCII case) otherwise.
  const std::optional<std::wstring> wideName = Widen(name);
  const std::optional<std::wstring> widePattern = Widen(pattern);
  if (wideName && widePattern) return WildcardMatch(*wideName, *widePattern);
  return WildcardMatch(LowerAscii(name), LowerAscii(pattern));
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
