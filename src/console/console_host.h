// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "batch/batch_verdict.h"
#include "batch/log_echo.h"
#include "console/json_report.h"
#include "console/progress_bar.h"
#include "job/job_host.h"
#include "job/log_sink.h"
#include "job/report_log.h"

namespace quorvel {

// The job's host for runs without a window: the log goes to `out` as each entry is completed
// (title, then the detail lines indented by two blanks), and, when asked for, a one-line progress
// bar is drawn on `err` ("file 2 of 5 song.wav: scan [#####...............] 25%"), which is
// cleared before each log output and at Finish. A batch of several files at a time draws how
// many are done instead ("3 of 20 files done [###.................] 15%"). Yield does nothing:
// there are no events to handle. The lines on `err` for refused and failed files, and the exit
// status, come from the batch's verdict on the job's results. With the JSON form the results go to
// `out` as a JsonReport in place of the log.
class ConsoleHost : public JobHost, private LogSink {
 public:
  enum class Form { kLog, kJson };

  ConsoleHost(std::FILE* out, std::FILE* err, ProgressBar progress, Form form = Form::kLog);
  ~ConsoleHost() override { Finish(); }
  ConsoleHost(const ConsoleHost&) = delete;
  ConsoleHost& operator=(const ConsoleHost&) = delete;

  void EntryStarted(const FileReport& report) override;
  void EntryReported(const FileReport& report) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPos(int position) override;
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryComplete() override;
  void PhaseStarted(JobPhase phase) override;
  void BatchFileStarted(int number, int count) override;
  void BatchFilesDone(int done, int count) override;
  void FileFinished(const FileReport& report) override;
  void BatchStarted(const BatchStart& start) override;
  void BatchEnded(const BatchEnd& end) override;
  bool ShouldStop() override;

  const BatchVerdict& Verdict() const { return verdict_; }

  // Writes the pending entry and clears the progress bar: the end of the run.
  void Finish();
  // Finish, then the JSON report's summary with the run's exit status.
  void EndRun(int exitStatus);

  // An undo run (--undo): the entry of a file an undo took (and its JSON object), then the run's
  // end with the undo's summary.
  void UndoFinished(const RestoreResult& result);
  void EndUndoRun(int exitStatus);
  // The JSON report, with the JSON form (else null).
  JsonReport* Json() { return json_ ? &*json_ : nullptr; }

 private:
  void EntryAdded(const std::string& title, const std::string& path) override;
  void DetailAdded(const std::string& text) override;
  void TitleChanged(const std::string& title) override;
  void DrawBar();
  void Draw(const std::string& text);
  void ClearBar();

  LogEcho echo_;
  ReportLog log_{*this};
  std::optional<JsonReport> json_;
  BatchVerdict verdict_;
  std::FILE* err_;
  bool showProgress_;
  std::string name_;  // the current entry's first title: the file's name
  JobPhase phase_ = JobPhase::kScan;
  int fileNumber_ = 0;
  int fileCount_ = 0;  // 0 outside a batch
  int maximum_ = 100;
  int position_ = 0;
  std::string drawn_;  // the bar as it stands on the terminal, empty when none is shown
};

// Whether the standard error stream is a terminal (the progress bar is drawn only there).
bool StandardErrorIsTerminal();

}  // namespace quorvel
