// SPDX-License-Identifier: MIT
#include "support/working_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quorvel::test {

WorkingDirectory::WorkingDirectory(const std::string& path)
    : saved_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (saved_ < 0) throw std::runtime_error("cannot open the working directory");
  if (::chdir(path.c_str()) != 0) {
    ::close(saved_);
    throw std::runtime_error("cannot change to " + path);
  }
}

WorkingDirectory::~WorkingDirectory() {
  if (::fchdir(saved_) != 0) std::abort();  // the tests after this one would run in the wrong place
  ::close(saved_);
}

}  // namespace quorvel::test
