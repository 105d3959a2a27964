// SPDX-License-Identifier: MIT
#include "support/file_size_limit.h"

#include <csignal>
#include <stdexcept>

namespace quorvel::test {

// Lowers the file size limit and ignores SIGXFSZ for the object's lifetime, then puts both back.
// Only the soft limit changes, so even an unprivileged process can raise it again.
ScopedFileSizeLimit::ScopedFileSizeLimit(int64_t bytes) {
  if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit failed");
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved_;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &saved_);
  // Restored after the limit, so the signal is still ignored for as long as the low limit applies.
  std::signal(SIGXFSZ, savedHandler_);
}

}  // namespace quorvel::test
