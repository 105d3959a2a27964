// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::fuzz {

// A directory of this process's own under the temp directory, made on first use and removed with
// everything in it when the process ends normally. Entries put their files there.
const std::string& ScratchDir();
// Removes the journals that earlier inputs' edits left (one whose disk failed on purpose), so
// that each input starts without a pending edit.
void ClearJournals();

// Whole-file helpers; a failure is a broken fixture and aborts through Require.
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// Makes `path` the working directory while it lives (the settings file and the batch pattern are
// resolved against it).
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string saved_;
};

}  // namespace quorvel::fuzz
