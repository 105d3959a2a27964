// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {

// How far a run of the queue has come over all its files, beside the progress bar of the file in
// progress: the files and bytes done of the total, and the time left once it can be told. The
// bytes are the files' sizes when they were queued; a batch's files are counted, not weighed.
// The caller keeps the clock and hands its reading in, so the object itself never looks at it.
class RunProgress {
 public:
  void Reset();
  // Files whose paths are known; their sizes are taken now.
  void AddFiles(const std::vector<std::string>& paths);
  // Files of the batch, once it has said how many (their sizes are not known here).
  void SetBatchFiles(int count);
  // The next file is taken (its path may be empty); the one before it is done.
  void FileStarted();
  // How far the file in progress is, from 0 to 1 (0 again for the next file). Within a file it
  // only moves forward: a later stage that shows less keeps what an earlier one showed.
  void SetFileFraction(double fraction);
  // The file in progress is done, until the next one is taken.
  void FileFinished();
  // Files after the one in progress that are done already (several files at a time, which are
  // taken in order once they are done): taking the next file takes one of them, done.
  void SetFilesAhead(int files);

  int FilesTotal() const { return filesKnown_ + batchFiles_; }
  int FileNumber() const { return filesStarted_; }
  // The run's share done, 0 to 1: by bytes when every file's size is known, else by files.
  double Fraction() const;
  // Seconds left after `elapsed` seconds, or a negative number while it can't be told yet
  // (before the first file is done).
  double SecondsLeft(double elapsed) const;
  // Whether the share goes by bytes (every file's size is known), and the bytes of the share
  // done of the total.
  bool BytesKnown() const { return batchFiles_ == 0 && bytesTotal_ > 0; }
  int64_t BytesDone() const;
  int64_t BytesTotal() const { return bytesTotal_; }

 private:
  std::vector<int64_t> sizes_;  // of the files whose paths are known, in queue order
  int filesKnown_ = 0;
  int batchFiles_ = 0;
  int filesStarted_ = 0;
  int64_t bytesTotal_ = 0;
  int64_t bytesBefore_ = 0;  // of the files done
  double fileFraction_ = 0;
  int filesAhead_ = 0;
};

}  // namespace quorvel
