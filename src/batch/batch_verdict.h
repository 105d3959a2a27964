// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "job/batch_events.h"
#include "job/file_report.h"

namespace quorvel {

// What a batch of the command line comes to for a script, read off the job's structured results
// alone: one line on the diagnostics stream per problem, written at once, and the exit status.
// Of the results outside a batch only the interrupted edits that the start recovers before it
// count: one left as it was fails the run, unless a file of the batch then completes it (found by
// its identity after a move); a preview's pending journals and those another Quorvel holds (or
// finished meanwhile: gone) don't.
// The window's own requests don't count.
//
//   quorvel: no file matches WORD   a word that named nothing
//   quorvel: PATH: REASON           a refused file, with the text its entry got
//   quorvel: PATH: TEXT             a file that an I/O error ended, with the error's text
//   quorvel: PATH: Not recovered! REASON
//                                   an interrupted edit the start left as it was (PATH: the file
//                                   its journal names, else the journal or the journal folder)
//   quorvel: 2 files lost audio ... at the end: the files whose cuts took audio as the remnant
//                                   of a neighbouring track (which is no failure)
class BatchVerdict {
 public:
  explicit BatchVerdict(std::FILE* diagnostics) : diagnostics_(diagnostics) {}

  void BatchStarted(const BatchStart& start);
  void FileFinished(const FileReport& result);
  void BatchEnded(const BatchEnd& end);

  // A file refused or failed, a word matched nothing, no word named a file, or an interrupted
  // edit was left as it was.
  bool Failed() const { return failed_ || !unrecovered_.empty(); }
  // kExitFailed when Failed, else kExitProcessed.
  int ExitStatus() const;

 private:
  void Diagnose(const std::string& subject, const std::string& text);
  void RecoveryFinished(const FileReport& result);

  std::FILE* diagnostics_;
  bool inBatch_ = false;
  bool batchSeen_ = false;  // a batch has started: the start's recoveries are behind it
  // The journals of the interrupted edits that the start left as they were (a journal folder
  // that can't be used: the folder).
  std::set<std::string> unrecovered_;
  bool failed_ = false;
  bool preview_ = false;
  int remnantFiles_ = 0;  // files whose cuts took audio of a neighbouring track
};

}  // namespace quorvel
