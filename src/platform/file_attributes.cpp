// SPDX-License-Identifier: MIT
#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

int FileAttributes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return -1;
  // No write bit for anyone counts for root too; access() adds what this user may not write:
  // permissions, a read-only mount, an immutable file.
  const bool readOnly = (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
  return readOnly ? kAttributeReadOnly : 0;
}

}  // namespace quorvel
