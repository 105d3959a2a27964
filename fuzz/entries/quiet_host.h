// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "batch/batch_verdict.h"
#include "job/job_host.h"
#include "job/log_sink.h"
#include "job/report_log.h"

namespace quorvel::fuzz {

// A JobHost without a window: keeps the reports, the batch's start and end, the number of
// completed entries and the pictures of the ends, so that an entry can check what the job
// reported; and the log's entries as the wording module writes them, for its trace.
class QuietHost : public JobHost, private LogSink {
 public:
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryStarted(const FileReport& report) override { log_.EntryStarted(report); }
  void EntryReported(const FileReport& report) override;
  void FileFinished(const FileReport& report) override;
  void EntryComplete() override { ++completed; }
  bool WantsEndsPicture() const override { return wantsPictures; }
  void BatchStarted(const BatchStart& start) override;
  void BatchEnded(const BatchEnd& end) override;

  std::vector<FileReport> results;  // each finished report, in order
  std::vector<BatchStart> starts;
  std::vector<BatchEnd> ends;
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> details;
  int completed = 0;
  bool wantsPictures = false;
  std::vector<EndsPicture> pictures;  // of each report's plan, when they are wanted
  BatchVerdict verdict{nullptr};      // what a console run makes of the results, without its lines

 private:
  void EntryAdded(const std::string& title, const std::string&) override {
    titles.push_back(title);
    details.emplace_back();
  }
  void DetailAdded(const std::string& text) override { details.back().push_back(text); }
  void TitleChanged(const std::string& title) override { titles.back() = title; }

  ReportLog log_{*this};
  int maximum_ = 100;
};

}  // namespace quorvel::fuzz
