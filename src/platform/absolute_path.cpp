// SPDX-License-Identifier: MIT
#include "platform/absolute_path.h"

#include <cerrno>
#include <cstdlib>

#include "platform/io_error.h"

namespace quorvel {

// Resolves a path through realpath, which allocates the result, so it is copied and freed; failure
// throws errno's error.
std::string AbsolutePath(const std::string& path) {
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
  }
  throw IoError::FromErrno(errno);
}

}  // namespace quorvel
