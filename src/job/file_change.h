// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// What shows that another program changed a file between its analysis and its edit.
enum class FileChange {
  kNone,
  kSize,
  kChangeTime,
  kHeader,
};

}  // namespace quorvel
