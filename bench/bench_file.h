// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/job_host.h"
#include "wav_synth.h"

namespace quorvel::bench {

// A synthetic WAV file in its own temporary directory, removed afterwards. Written through the
// page cache, so the benchmarks that read it measure the program, not the disk.
class BenchFile {
 public:
  explicit BenchFile(const SynthShape& shape);
  ~BenchFile();
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  const std::string& Path() const { return path_; }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  // Puts the original bytes back after a benchmark has edited the file.
  void Restore() const;

 private:
  std::string directory_;
  std::string path_;
  std::vector<uint8_t> bytes_;
};

// A host that shows nothing: the job's own cost without a window or a console.
class NullHost : public JobHost {
 public:
  void Yield() override {}
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }

 private:
  int maximum_ = 100;
};

}  // namespace quorvel::bench
