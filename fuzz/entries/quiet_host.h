// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "batch/batch_verdict.h"
#include "job/job_host.h"

namespace quorvel::fuzz {

// A JobHost without a window: keeps the entry titles and the number of completed entries, so that
// an entry can check what the job reported, and nothing else.
class QuietHost : public JobHost {
 public:
  void LogFileEntry(const std::string& text) override {
    titles.push_back(text);
    details.emplace_back();
  }
  void LogDetail(const std::string& text) override {
    if (!details.empty()) details.back().push_back(text);
  }
  void LogAppendToEntry(const std::string& text) override {
    if (!titles.empty()) titles.back() += " - " + text;
  }
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryComplete() override { ++completed; }
  bool WantsEndsPicture() const override { return wantsPictures; }
  void ShowEnds(const EndsPicture& picture) override { pictures.push_back(picture); }
  void FileFinished(const FileResult& result) override { verdict.FileFinished(result); }
  void BatchStarted(const BatchStart& start) override { verdict.BatchStarted(start); }
  void BatchEnded(const BatchEnd& end) override { verdict.BatchEnded(end); }

  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> details;
  int completed = 0;
  bool wantsPictures = false;
  std::vector<EndsPicture> pictures;
  BatchVerdict verdict{nullptr};  // what a console run makes of the results, without its lines

 private:
  int maximum_ = 100;
};

}  // namespace quorvel::fuzz
