// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The files that the file words of a batch name.
struct FileWordMatches {
  std::vector<std::string> paths;           // in word order, each word's matches in byte order
  std::vector<std::string> unmatchedWords;  // the words that named no file, in word order
};

// A word that names an existing regular file as it stands is that file, even when it holds "*"
// or "?"; any other word is a pattern. A file reached twice (the same path text) is taken once,
// at its first place.
FileWordMatches MatchFileWords(const std::vector<std::string>& words);

// The files of the words as a drop onto the window takes them: each word is a path, and a folder
// stands for the ".wav" files directly inside it (any case), in byte order of their names.
std::vector<std::string> DroppedFiles(const std::vector<std::string>& words);

}  // namespace quorvel
