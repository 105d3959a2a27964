// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

inline constexpr int kAttributeReadOnly = 1;

// The file's attribute bits: kAttributeReadOnly when nobody may write it or this user may not
// (permissions, a read-only mount, an immutable file); -1 (all bits set)
// when the file can't be queried at all (missing file, bad path).
int FileAttributes(const std::string& path);

}  // namespace quorvel
