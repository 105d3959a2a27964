// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "job/job_host.h"

namespace quorvel::test {

// A JobHost that records everything it is told.
class RecordingHost : public JobHost {
 public:
  struct Entry {
    std::string title;
    std::vector<std::string> details;
  };
  struct ProgressCall {
    char kind;  // 'M' set maximum, 'P' set position
    int value;
  };

  void LogFileEntry(const std::string& text) override { entries.push_back({text, {}}); }
  void LogDetail(const std::string& text) override { entries.back().details.push_back(text); }
  void LogAppendToEntry(const std::string& text) override { entries.back().title += " - " + text; }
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
  void ShowEnds(const EndsPicture& picture) override {
    pictures.push_back(picture);
    pictureEntries.push_back(entries.size());
  }

  // The entry as one text: title, then each detail on its own line indented by two blanks.
  std::string EntryText(size_t index) const;

  std::vector<Entry> entries;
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
  std::vector<EndsPicture> pictures;
  std::vector<size_t> pictureEntries;  // the number of entries at each ShowEnds
};

}  // namespace quorvel::test
