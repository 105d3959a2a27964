// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

// The path with every link and "." or ".." resolved; raises IoError when it can't be.
std::string AbsolutePath(const std::string& path);

}  // namespace quorvel
