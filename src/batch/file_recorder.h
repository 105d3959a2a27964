// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "job/file_report.h"
#include "job/job_host.h"

namespace quorvel {

// What the job told about one file: its report as far as it got, the phases of its work, and the
// error that ended it if one did.
struct FileRecord {
  std::optional<FileReport> report;  // its entry's report, as the job last told it
  std::vector<JobPhase> phases;
  bool complete = false;  // the job was done with the entry
  std::exception_ptr error;
  bool startedWriting = false;  // the job was let write the file (MayStartWriting)

  // Tells `host` the file as the job would have told it there, then raises the kept error if
  // any.
  void Replay(JobHost& host) const;
  // Tells `host` the file of an edit that was already being written when the error at
  // `failedPath` ended the batch, with that fact in its report; raises nothing.
  void ReplayWrittenWhenErrorAt(JobHost& host, const std::string& failedPath) const;

 private:
  void Tell(JobHost& host, const FileReport& told) const;
};

// The host of one worker of a parallel batch: it keeps what the job tells about one file (its
// report, with the pictures of its ends when they are drawn, and the phases) so that the batch can
// hand it on to the real host later, in the files' order, as if the file had been processed there.
// The progress bar of the file is not kept: the batch shows how many files are done instead.
class FileRecorder : public JobHost {
 public:
  // With `drawsEnds` the job makes the pictures of the ends, and they are kept too.
  explicit FileRecorder(bool drawsEnds = false) : drawsEnds_(drawsEnds) {}

  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int position) override { (void)position; }
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryComplete() override { record_.complete = true; }
  void EntryStarted(const FileReport& report) override { record_.report = report; }
  void EntryReported(const FileReport& report) override { record_.report = report; }
  void PhaseStarted(JobPhase phase) override { record_.phases.push_back(phase); }
  void FileFinished(const FileReport& report) override { record_.report = report; }
  // Asks the gate, when one is set; a file let write is marked so in its record.
  bool MayStartWriting() override;
  bool WantsEndsPicture() const override { return drawsEnds_; }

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
