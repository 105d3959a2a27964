// SPDX-License-Identifier: MIT
#include "gui/run_progress.h"

#include <sys/stat.h>

#include <algorithm>

namespace quorvel {
namespace {

// A folder or a file that is gone weighs nothing; its entry will say why.
int64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return info.st_size;
}

}  // namespace

void RunProgress::Reset() {
  *this = RunProgress();
}

// May be called again during a run; the totals grow, so the share done can fall.
void RunProgress::AddFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    sizes_.push_back(FileSize(path));
    bytesTotal_ += sizes_.back();
  }
  filesKnown_ += static_cast<int>(paths.size());
}

void RunProgress::SetBatchFiles(int count) {
  batchFiles_ = count;
}

void RunProgress::FileStarted() {
  const auto done = static_cast<size_t>(filesStarted_);
  if (filesStarted_ > 0 && done - 1 < sizes_.size()) bytesBefore_ += sizes_[done - 1];
  ++filesStarted_;
  // A file taken while files are done ahead is one of them: a file is taken in order only once
  // it is done.
  fileFraction_ = filesAhead_ > 0 ? 1.0 : 0.0;
  filesAhead_ = std::max(filesAhead_ - 1, 0);
}

void RunProgress::SetFileFraction(double fraction) {
  fileFraction_ = std::max(fileFraction_, std::clamp(fraction, 0.0, 1.0));
}

void RunProgress::FileFinished() {
  fileFraction_ = 1.0;
}

void RunProgress::SetFilesAhead(int files) {
  filesAhead_ = std::max(files, 0);
}

// The files ahead are weighed as the files that follow the one in progress.
double RunProgress::Fraction() const {
  double done = 0;
  if (BytesKnown()) {
    const auto current = static_cast<size_t>(filesStarted_ - 1);
    const int64_t currentSize = filesStarted_ > 0 && current < sizes_.size() ? sizes_[current] : 0;
    int64_t aheadBytes = 0;
    const auto firstAhead = static_cast<size_t>(filesStarted_);
    for (size_t i = firstAhead;
         i < sizes_.size() && i < firstAhead + static_cast<size_t>(filesAhead_); ++i) {
      aheadBytes += sizes_[i];
    }
    done = (static_cast<double>(bytesBefore_ + aheadBytes) +
            fileFraction_ * static_cast<double>(currentSize)) /
           static_cast<double>(bytesTotal_);
  } else if (FilesTotal() > 0) {
    done = (std::max(filesStarted_ - 1, 0) + fileFraction_ + filesAhead_) / FilesTotal();
  }
  return std::clamp(done, 0.0, 1.0);
}

double RunProgress::SecondsLeft(double elapsed) const {
  const double done = Fraction();
  if (filesStarted_ < 2 || done <= 0 || elapsed <= 0) return -1;
  // Assumes the rest goes at the pace so far: 30 seconds for a quarter leave 30 * 0.75 / 0.25 =
  // 90.
  return elapsed * (1.0 - done) / done;
}

int64_t RunProgress::BytesDone() const {
  return static_cast<int64_t>(Fraction() * static_cast<double>(bytesTotal_));
}

}  // namespace quorvel
