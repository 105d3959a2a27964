// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// A fresh directory in the tests' temp folder (see temp_dir.cpp), removed with everything in it;
// a folder that cannot be made throws std::system_error naming it and the reason.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

// The user's configuration folder ($XDG_CONFIG_HOME) of every test: a folder of the test
// process, set before any test runs, so that no test touches the user's own settings.
const std::string& TestConfigHome();

// Removes every journal the test process's edits left (its own state folder).
void ClearJournals();
// The names of the journals there, finished or not.
std::vector<std::string> JournalNames();

// Whole files, read and written in one go; a file that can't be read or written throws.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace quorvel::test
