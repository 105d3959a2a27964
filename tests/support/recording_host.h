// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/job_host.h"
#include "job/log_sink.h"
#include "job/report_log.h"

namespace quorvel::test {

// A JobHost that records everything it is told: the reports with their results, and the log
// entries that the wording module writes from them, as a front end shows them. Each stage of a
// report must only add lines to the one before (a front end that shows the lines as they come
// would lose any other), or the test fails.
class RecordingHost : public JobHost, private LogSink {
 public:
  struct Entry {
    std::string title;
    std::vector<std::string> details;
  };
  struct ProgressCall {
    char kind;  // 'M' set maximum, 'P' set position
    int value;
  };

  void EntryStarted(const FileReport& report) override;
  void EntryReported(const FileReport& report) override;
  void FileFinished(const FileReport& report) override;
  void BatchStarted(const BatchStart& start) override { log_.BatchStarted(start); }
  void BatchEnded(const BatchEnd& end) override { log_.BatchEnded(end); }

  void SetProgressMax(int max) override {
    maximum = max;
    progress.push_back({'M', max});
  }
  void SetProgressPos(int pos) override {
    position = pos;
    progress.push_back({'P', pos});
  }
  int ProgressMax() const override { return maximum; }
  void Yield() override {
    ++yields;
    yieldPositions.push_back(position);
    if (onYield) onYield();
  }
  void EntryComplete() override {
    ++completed;
    completedEntries.push_back(entries.size());
    completedTexts.push_back(entries.empty() ? "" : EntryText(entries.size() - 1));
  }

  bool WantsEndsPicture() const override { return wantsPictures; }

  // The entry as one text: title, then each detail on its own line indented by two blanks.
  std::string EntryText(size_t index) const;

  std::vector<Entry> entries;
  std::vector<FileReport> results;  // each finished report, in order
  std::vector<ProgressCall> progress;
  int maximum = 100;
  int position = 0;
  int yields = 0;
  int completed = 0;
  std::vector<int> yieldPositions;          // the progress position at each yield
  std::vector<size_t> completedEntries;     // the number of entries at each EntryComplete
  std::vector<std::string> completedTexts;  // the last entry's text at each EntryComplete
  std::function<void()> onYield;
  bool wantsPictures = true;
  std::vector<EndsPicture> pictures;   // of each report's plan, when the host wants them
  std::vector<size_t> pictureEntries;  // the number of entries when each picture came

 private:
  void EntryAdded(const std::string& title, const std::string& path) override;
  void DetailAdded(const std::string& text) override { entries.back().details.push_back(text); }
  void TitleChanged(const std::string& title) override { entries.back().title = title; }
  // Fails the test when a later stage of a report does not keep the lines of an earlier one.
  void CheckLinesOnlyGrow(const FileReport& report);
  // The pictures of the ends, once a stage of the report brings its plan.
  void KeepPicture(const FileReport& report);

  ReportLog log_{*this};
  std::vector<std::string> stageLines_;  // of the current report's latest stage
  bool pictureKept_ = false;             // ... and its picture
};

}  // namespace quorvel::test
