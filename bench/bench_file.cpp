// SPDX-License-Identifier: MIT
#include "bench_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quorvel::bench {

BenchFile::BenchFile(const SynthShape& shape) : bytes_(SynthWavBytes(shape)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make the folder " + pattern);
  }
  directory_ = pattern;
  path_ = directory_ + "/track.wav";
  Restore();
}

BenchFile::~BenchFile() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

// Overwrites in place rather than truncating first: the file system would flush a file that was
// truncated to nothing when it is closed, and the next timed run would wait for that writeback.
void BenchFile::Restore() const {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path_);
  size_t done = 0;
  while (done < bytes_.size()) {
    const ssize_t put = ::write(fd, bytes_.data() + done, bytes_.size() - done);
    if (put <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path_);
    }
    done += static_cast<size_t>(put);
  }
  const bool sized = ::ftruncate(fd, static_cast<off_t>(bytes_.size())) == 0;
  ::close(fd);
  if (!sized) throw std::runtime_error("cannot size " + path_);
}

}  // namespace quorvel::bench
