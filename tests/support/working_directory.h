// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel::test {

// Makes `path` the working directory while it lives, then goes back to the one before (even when
// that one has been renamed meanwhile).
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  int saved_;
};

}  // namespace quorvel::test
