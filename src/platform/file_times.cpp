// SPDX-License-Identifier: MIT
#include "platform/file_times.h"

namespace quorvel {

// Picks the access and modification times out of a stat result.
FileTimes FileTimesOf(const struct stat& info) {
  return {info.st_atim.tv_sec, info.st_atim.tv_nsec, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

}  // namespace quorvel
