// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "platform/posix_file.h"

namespace quorvel {

// Copies `bytes` bytes of `from` at `fromAt` to `to` at `toAt`, a megabyte at a time; raises
// IoError.
void CopyFileBytes(PosixFile& from, int64_t fromAt, PosixFile& to, int64_t toAt, int64_t bytes);

}  // namespace quorvel
