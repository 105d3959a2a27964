// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The files that a batch pattern names. Only the last path component may hold the wildcards "*"
// (any run of characters, also none) and "?" (exactly one character); every other character,
// "[", "]" and "\" included, stands for itself. Names are compared without regard to case and
// a leading dot is not special. Only regular files match (read-only and hidden ones too, and
// links to regular files). The result is sorted in byte order of the names, each entry the path
// where the file was found: the pattern's directory part followed by the name. Empty when
// nothing matches or the directory can't be read.
std::vector<std::string> FindMatchingFiles(const std::string& pattern);

// Whether the path names a regular file (or a link to one).
bool IsRegularFile(const std::string& path);

// Whether a file name matches the last component of a pattern (the rules above).
bool NameMatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace quorvel
