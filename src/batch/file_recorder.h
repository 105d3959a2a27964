// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "job/job_host.h"

namespace quorvel {

// What the job told about one file, and the error that ended it if one did.
struct FileRecord {
  std::vector<std::function<void(JobHost&)>> calls;
  std::exception_ptr error;
  bool startedWriting = false;  // the job was let write the file (MayStartWriting)
  size_t entryEnd = SIZE_MAX;   // the call that completes the file's entry

  // Tells `host` everything kept, in the order it came, then raises the kept error if any.
  void Replay(JobHost& host) const;
  // Tells `host` everything kept with `detail` as the entry's last line, and raises nothing.
  void ReplayWithDetail(JobHost& host, const std::string& detail) const;
};

// The host of one worker of a parallel batch: it keeps what the job tells about one file (the
// log entry, the phases, the result) so that the batch can hand it on to the real host later,
// in the files' order, as if the file had been processed there. The progress bar of the file
// is not kept: the batch shows how many files are done instead.
class FileRecorder : public JobHost {
 public:
  // With `drawsEnds` the job makes the pictures of the ends, and they are kept too.
  explicit FileRecorder(bool drawsEnds = false) : drawsEnds_(drawsEnds) {}

  void LogFileEntry(const std::string& text) override;
  void LogDetail(const std::string& text) override;
  void LogAppendToEntry(const std::string& text) override;
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int position) override { (void)position; }
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryComplete() override;
  void FileStarted(const std::string& path) override;
  void PhaseStarted(JobPhase phase) override;
  void FileFinished(const FileResult& result) override;
  // Asks the gate, when one is set; a file let write is marked so in its record.
  bool MayStartWriting() override;
  bool WantsEndsPicture() const override { return drawsEnds_; }
  void ShowEnds(const EndsPicture& picture) override;

  // What decides whether the job may begin to write its file (none: it always may).
  void SetWriteGate(std::function<bool()> gate) { gate_ = std::move(gate); }
  // Keeps the error that ended the file; the record raises it again.
  void SetError(std::exception_ptr error) { record_.error = std::move(error); }
  // What was kept since the last take; the recorder starts afresh.
  FileRecord TakeRecord() { return std::exchange(record_, FileRecord{}); }

 private:
  FileRecord record_;
  std::function<bool()> gate_;
  bool drawsEnds_;
  int maximum_ = 100;
};

}  // namespace quorvel
