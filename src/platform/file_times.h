// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace quorvel {

// A file's access and modification times, to the nanosecond, as a stat gives them.
struct FileTimes {
  int64_t accessSeconds = 0;
  int64_t accessNanoseconds = 0;
  int64_t modifySeconds = 0;
  int64_t modifyNanoseconds = 0;

  bool operator==(const FileTimes&) const = default;
};

FileTimes FileTimesOf(const struct stat& info);

}  // namespace quorvel
