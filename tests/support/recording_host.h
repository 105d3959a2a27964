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
    std::string Title;
    std::vector<std::string> Details;
  };
  struct ProgressCall {
    char Kind;  // 'M' set maximum, 'P' set position
    int Value;
  };

  void LogFileEntry(const std::string& text) override { Entries.push_back({text, {}}); }
  void LogDetail(const std::string& text) override { Entries.back().Details.push_back(text); }
  void LogAppendToEntry(const std::string& text) override { Entries.back().Title += " - " + text; }
  void SetProgressMax(int maximum) override {
    Maximum = maximum;
    Progress.push_back({'M', maximum});
  }
  void SetProgressPos(int position) override {
    Position = position;
    Progress.push_back({'P', position});
  }
  int ProgressMax() const override { return Maximum; }
  void Yield() override {
    ++Yields;
    YieldPositions.push_back(Position);
    if (OnYield) OnYield();
  }
  void EntryComplete() override {
    ++Completed;
    CompletedEntries.push_back(Entries.size());
    CompletedTexts.push_back(Entries.empty() ? "" : EntryText(Entries.size() - 1));
  }

  // The entry as one text: title, then each detail on its own line indented by two blanks.
  std::string EntryText(size_t index) const;

  std::vector<Entry> Entries;
  std::vector<ProgressCall> Progress;
  int Maximum = 100;
  int Position = 0;
  int Yields = 0;
  int Completed = 0;
  std::vector<int> YieldPositions;          // the progress position at each yield
  std::vector<size_t> CompletedEntries;     // the number of entries at each EntryComplete
  std::vector<std::string> CompletedTexts;  // the last entry's text at each EntryComplete
  std::function<void()> OnYield;
};

}  // namespace quorvel::test
