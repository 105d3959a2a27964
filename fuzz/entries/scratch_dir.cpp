// SPDX-License-Identifier: MIT
#include "scratch_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fuzz_check.h"

namespace quorvel::fuzz {
namespace {

// Gives the process one temporary directory, plus helpers for whole files and the working
// directory. The first ScratchDir call creates the directory and points XDG_STATE_HOME at its
// state subfolder, so it has to come before code that looks that variable up. ClearJournals
// removes that subfolder between inputs. Failures to create, read or write go through Require,
// while errors in removing files are ignored.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      Require(false, "cannot make the scratch directory " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
    // The journals of the edits stay here too, not in the user's state folder.
    ::setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& ScratchDir() {
  // A normal exit destroys this static and so removes the directory; std::abort runs no
  // destructors and leaves it on disk.
  static const Scratch scratch;
  return scratch.Path();
}

void ClearJournals() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir() + "/state", ignored);
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  Require(out != nullptr, "cannot create " + path);
  // An empty vector's data() may be null, so zero bytes skip fwrite and still leave an empty file.
  const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
  // Closing flushes the buffer, so a full disk may show up only here.
  const bool closed = std::fclose(out) == 0;
  Require(written && closed, "cannot write " + path);
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteWholeFile(path, bytes.data(), bytes.size());
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  Require(!error, "cannot stat " + path);
  std::vector<uint8_t> bytes(size);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  Require(in != nullptr, "cannot open " + path);
  const bool read = size == 0 || std::fread(bytes.data(), 1, size, in) == size;
  std::fclose(in);
  Require(read, "cannot read " + path);
  return bytes;
}

WorkingDirectory::WorkingDirectory(const std::string& path) {
  // Given a null buffer, getcwd allocates the result, hence the free below.
  char* current = ::getcwd(nullptr, 0);
  Require(current != nullptr, "cannot read the working directory");
  saved_ = current;
  std::free(current);
  Require(::chdir(path.c_str()) == 0, "cannot change to " + path);
}

WorkingDirectory::~WorkingDirectory() {
  if (::chdir(saved_.c_str()) != 0) std::perror("quorvel fuzz: chdir back");
}

}  // namespace quorvel::fuzz
