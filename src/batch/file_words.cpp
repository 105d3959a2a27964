// SPDX-License-Identifier: MIT
#include "batch/file_words.h"

#include <sys/stat.h>

#include <unordered_set>

#include "platform/file_search.h"

namespace quorvel {
namespace {

// Turns the words of a batch into file paths in two ways. MatchFileWords tries a word as an
// existing file first and as a pattern second, and keeps the words that gave nothing. DroppedFiles
// expands folders only and passes other words through unchecked. Both leave the search to
// FindMatchingFiles.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder's path without trailing slashes ("/" stays), so that its files read "dir/name".
std::string FolderPrefix(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? folder : folder + "/";
}

}  // namespace

FileWordMatches MatchFileWords(const std::vector<std::string>& words) {
  FileWordMatches matches;
  std::unordered_set<std::string> taken;
  for (const std::string& word : words) {
    const std::vector<std::string> found =
        IsRegularFile(word) ? std::vector<std::string>{word} : FindMatchingFiles(word);
    if (found.empty()) matches.unmatchedWords.push_back(word);
    for (const std::string& path : found) {
      // insert gives false for a path already taken: "a.wav" then "*.wav" lists a.wav once, and
      // the second word still counts as matched.
      if (taken.insert(path).second) matches.paths.push_back(path);
    }
  }
  return matches;
}

std::vector<std::string> DroppedFiles(const std::vector<std::string>& words) {
  std::vector<std::string> paths;
  for (const std::string& word : words) {
    if (!IsDirectory(word)) {
      paths.push_back(word);
      continue;
    }
    for (std::string& path : FindMatchingFiles(FolderPrefix(word) + "*.wav")) {
      paths.push_back(std::move(path));
    }
  }
  return paths;
}

}  // namespace quorvel
