// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

#include "job/batch_events.h"
#include "job/file_report.h"

namespace quorvel {

// What a batch of the command line comes to for a script, read off the job's structured results
// alone: one line on the diagnostics stream per problem, written at once, and the exit status.
// Results outside a batch (the recoveries at start-up, the window's own requests) don't count.
//
//   quorvel: no file matches WORD   a word that named nothing
//   quorvel: PATH: REASON           a refused file, with the text its entry got
//   quorvel: PATH: TEXT             a file that an I/O error ended, with the error's text
//   quorvel: 2 files lost audio ... at the end: the files whose cuts took audio as the remnant
//                                   of a neighbouring track (which is no failure)
class BatchVerdict {
 public:
  explicit BatchVerdict(std::FILE* diagnostics) : diagnostics_(diagnostics) {}

  void BatchStarted(const BatchStart& start);
  void FileFinished(const FileReport& result);
  void BatchEnded(const BatchEnd& end);

  // A file refused or failed, a word matched nothing, or no word named a file.
  bool Failed() const { return failed_; }
  // kExitFailed when Failed, else kExitProcessed.
  int ExitStatus() const;

 private:
  void Diagnose(const std::string& subject, const std::string& text);

  std::FILE* diagnostics_;
  bool inBatch_ = false;
  bool failed_ = false;
  bool preview_ = false;
  int remnantFiles_ = 0;  // files whose cuts took audio of a neighbouring track
};

}  // namespace quorvel
