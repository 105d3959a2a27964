// SPDX-License-Identifier: MIT
#include "batch/batch_verdict.h"

#include "batch/exit_status.h"
#include "job/report_text.h"

namespace quorvel {

void BatchVerdict::BatchStarted(const BatchStart& start) {
  inBatch_ = true;
  preview_ = start.preview;
  remnantFiles_ = 0;
  if (!start.unmatchedWords.empty()) failed_ = true;
  // Said before the first file is processed; also when no word matches, so that a script
  // that watches standard error learns of it there.
  if (diagnostics_ == nullptr) return;
  for (const std::string& word : start.unmatchedWords) {
    std::fprintf(diagnostics_, "quorvel: no file matches %s\n", word.c_str());
  }
  std::fflush(diagnostics_);
}

void BatchVerdict::FileFinished(const FileReport& result) {
  if (!inBatch_) return;
  if (result.TakesRemnant()) ++remnantFiles_;
  if (result.outcome == FileOutcome::kRefused) {
    failed_ = true;
    Diagnose(result.path, ReasonOf(result));
  } else if (result.outcome == FileOutcome::kFailed) {
    failed_ = true;
    Diagnose(result.path, result.errorText);
  }
}

void BatchVerdict::BatchEnded(const BatchEnd& end) {
  inBatch_ = false;
  if (end.noFilesMatching || end.endedByError) failed_ = true;
  if (remnantFiles_ > 0 && diagnostics_ != nullptr) {
    std::fprintf(
        diagnostics_, "quorvel: %s\n",
        RemnantNoticeText(remnantFiles_, preview_ ? kPreviewWording : kRunWording).c_str());
    std::fflush(diagnostics_);
  }
}

int BatchVerdict::ExitStatus() const {
  return failed_ ? kExitFailed : kExitProcessed;
}

void BatchVerdict::Diagnose(const std::string& subject, const std::string& text) {
  if (diagnostics_ == nullptr) return;
  std::fprintf(diagnostics_, "quorvel: %s: %s\n", subject.c_str(), text.c_str());
  std::fflush(diagnostics_);
}

}  // namespace quorvel
