// SPDX-License-Identifier: MIT
#include "batch/file_recorder.h"

namespace quorvel {

bool FileRecorder::MayStartWriting() {
  // With no gate set the test stops here; calling an empty std::function would throw.
  const bool may = !gate_ || gate_();
  if (may) record_.startedWriting = true;
  return may;
}

// The entry begins with what the report holds, its phases follow, and it ends as the job ended
// it (finished, or only complete after an error that was no I/O error).
void FileRecord::Tell(JobHost& host, const FileReport& told) const {
  FileReport begun = told;
  begun.finished = false;
  host.EntryStarted(begun);
  for (const JobPhase phase : phases) host.PhaseStarted(phase);
  if (told.finished) {
    host.FileFinished(told);
    host.EntryComplete();
  } else if (complete) {
    host.EntryComplete();
  }
}

void FileRecord::Replay(JobHost& host) const {
  if (report) Tell(host, *report);
  if (error) std::rethrow_exception(error);
}

void FileRecord::ReplayWrittenWhenErrorAt(JobHost& host, const std::string& failedPath) const {
  if (!report) return;
  FileReport written = *report;
  written.writtenWhenErrorAt = failedPath;
  Tell(host, written);
}

}  // namespace quorvel
