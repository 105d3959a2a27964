// SPDX-License-Identifier: MIT
// What the interrupted edits that a start recovers before its batch make of the batch's verdict:
// one left as it was fails the run and says so on the diagnostics stream, unless the batch then
// completes it; those that ask nothing of the user fail nothing.
#include "batch/batch_verdict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr const char* kJournal = "/state/quorvel/1-2-3.journal";

// The entry of its own that a start gives an interrupted edit.
FileReport Recovery(FileOutcome outcome, RefusalCode refusal, const InterruptedEdit& edit) {
  FileReport report;
  report.kind = EntryKind::kJournal;
  report.path = "/music/a.wav";
  report.finished = true;
  report.outcome = outcome;
  report.refusal = refusal;
  report.interruptedEdits = {edit};
  return report;
}

FileReport Refused(RefusalCode refusal, MismatchCode mismatch) {
  InterruptedEdit edit;
  edit.journalPath = kJournal;
  edit.refusal = refusal;
  edit.mismatch = {.code = mismatch};
  return Recovery(FileOutcome::kNotRecovered, refusal, edit);
}

FileReport Applied() {
  InterruptedEdit edit;
  edit.journalPath = kJournal;
  edit.applied = true;
  return Recovery(FileOutcome::kRecovered, RefusalCode::kNone, edit);
}

FileReport RecoveryFailed() {
  InterruptedEdit edit;
  edit.journalPath = kJournal;
  edit.refusal = RefusalCode::kRecoveryFailed;
  edit.errorText = "Disk full";
  return Recovery(FileOutcome::kNotRecovered, edit.refusal, edit);
}

FileReport FolderUnusable() {
  InterruptedEdit edit;
  edit.refusal = RefusalCode::kStateFolderUnusable;
  edit.errorText = "the journal folder /state/quorvel is a symbolic link";
  FileReport report = Recovery(FileOutcome::kNotRecovered, edit.refusal, edit);
  report.kind = EntryKind::kStateFolder;
  report.path = "/state/quorvel";
  return report;
}

// A journal whose head can't be read names no file.
FileReport DamagedJournal() {
  FileReport report = Refused(RefusalCode::kJournalRefused, MismatchCode::kJournalDamaged);
  report.path.clear();
  return report;
}

// A journal another Quorvel removed between the listing of the folder and its opening.
FileReport Gone() {
  FileReport report = Refused(RefusalCode::kJournalRefused, MismatchCode::kJournalCantOpen);
  report.interruptedEdits.front().journalGone = true;
  return report;
}

// A file of the batch; `journal`: the interrupted edit it completed at its intake.
FileReport BatchFile(const char* journal) {
  FileReport report;
  report.path = "moved.wav";
  report.finished = true;
  report.outcome = journal != nullptr ? FileOutcome::kRecovered : FileOutcome::kCleaned;
  if (journal != nullptr) {
    InterruptedEdit edit;
    edit.journalPath = journal;
    edit.applied = true;
    report.interruptedEdits = {edit};
  }
  return report;
}

struct VerdictCase {
  const char* name = "";
  std::vector<FileReport> atStart = {};  // before the batch
  const char* batchCompletes = nullptr;  // the journal the batch's file completes, if any
  int exitStatus = 0;
  std::string diagnostics = {};
};

BatchStart OneFile() {
  BatchStart start;
  start.fileWords = {"moved.wav"};
  start.files = 1;
  return start;
}

TEST(BatchVerdict, AnEditTheStartLeftAsItWasFailsTheBatch) {
  const std::string refusedLine =
      "quorvel: /music/a.wav: Not recovered! The file has changed since (its size)\n";
  const VerdictCase cases[] = {
      {.name = "nothing to recover", .exitStatus = 0},
      {.name = "a journal that no longer fits its file",
       .atStart = {Refused(RefusalCode::kJournalRefused, MismatchCode::kSizeChanged)},
       .exitStatus = 1,
       .diagnostics = refusedLine},
      {.name = "a journal applied", .atStart = {Applied()}, .exitStatus = 0},
      {.name = "an I/O error stopped the recovery",
       .atStart = {RecoveryFailed()},
       .exitStatus = 1,
       .diagnostics = "quorvel: /music/a.wav: Not recovered! It could not be completed (Disk "
                      "full)\n"},
      {.name = "a file on a disk mounted again",
       .atStart = {Refused(RefusalCode::kFileUnproven, MismatchCode::kFileUnproven)},
       .exitStatus = 1,
       .diagnostics = "quorvel: /music/a.wav: Not recovered! The file's disk has another device "
                      "number now, and nothing shows that it is the same file\n"},
      {.name = "a damaged journal, named after itself",
       .atStart = {DamagedJournal()},
       .exitStatus = 1,
       .diagnostics =
           std::string("quorvel: ") + kJournal + ": Not recovered! The journal is damaged\n"},
      {.name = "a journal folder that can't be used",
       .atStart = {FolderUnusable()},
       .exitStatus = 1,
       .diagnostics = "quorvel: /state/quorvel: Not recovered! The journal folder /state/quorvel "
                      "is a symbolic link\n"},
      // A preview writes nothing by design; another Quorvel is finishing the edit.
      {.name = "pending until a run that is not a preview",
       .atStart = {Refused(RefusalCode::kPendingUntilRun, MismatchCode::kNone)},
       .exitStatus = 0},
      {.name = "held by another Quorvel",
       .atStart = {Refused(RefusalCode::kJournalBusy, MismatchCode::kNone)},
       .exitStatus = 0},
      {.name = "gone by the time it was opened (another Quorvel finished it)",
       .atStart = {Gone()},
       .exitStatus = 0},
      // The file was moved: the start can't find it, the batch finds it by its identity.
      {.name = "completed by the batch after all",
       .atStart = {Refused(RefusalCode::kJournalRefused, MismatchCode::kSizeChanged)},
       .batchCompletes = kJournal,
       .exitStatus = 0,
       .diagnostics = refusedLine},
      {.name = "the batch completes another journal",
       .atStart = {Refused(RefusalCode::kJournalRefused, MismatchCode::kSizeChanged)},
       .batchCompletes = "/state/quorvel/4-5-6.journal",
       .exitStatus = 1,
       .diagnostics = refusedLine},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    char* text = nullptr;
    size_t size = 0;
    std::FILE* diagnostics = open_memstream(&text, &size);
    {
      BatchVerdict verdict(diagnostics);
      for (const FileReport& report : c.atStart) verdict.FileFinished(report);
      verdict.BatchStarted(OneFile());
      verdict.FileFinished(BatchFile(c.batchCompletes));
      verdict.BatchEnded(BatchEnd{});
      EXPECT_EQ(verdict.ExitStatus(), c.exitStatus);
      EXPECT_EQ(verdict.Failed(), c.exitStatus != 0);
    }
    std::fclose(diagnostics);
    EXPECT_EQ(std::string(text, size), c.diagnostics);
    std::free(text);
  }
}

// Only the start's recoveries count outside a batch: what the window is given after its batch
// (a file dropped on it) is its own request.
TEST(BatchVerdict, AfterTheBatchNothingOutsideItCounts) {
  BatchVerdict verdict(nullptr);
  verdict.BatchStarted(OneFile());
  verdict.FileFinished(BatchFile(nullptr));
  verdict.BatchEnded(BatchEnd{});
  verdict.FileFinished(Refused(RefusalCode::kJournalRefused, MismatchCode::kSizeChanged));
  FileReport dropped = BatchFile(nullptr);
  dropped.outcome = FileOutcome::kRefused;
  dropped.refusal = RefusalCode::kNotPcm;
  verdict.FileFinished(dropped);
  EXPECT_EQ(verdict.ExitStatus(), 0);
}

}  // namespace
}  // namespace quorvel
