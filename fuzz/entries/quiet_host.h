#pragma once

#include <string>
#include <vector>

#include "job/job_host.h"

namespace quorvel::fuzz {

// A JobHost without a window: keeps the entry titles and the number of completed entries, so that
// an entry can check what the job reported, and nothing else.
class QuietHost : public JobHost {
 public:
  void LogFileEntry(const std::string& text) override {
    Titles.push_back(text);
    Details.emplace_back();
  }
  void LogDetail(const std::string& text) override {
    if (!Details.empty()) Details.back().push_back(text);
  }
  void LogAppendToEntry(const std::string& text) override {
    if (!Titles.empty()) Titles.back() += " - " + text;
  }
  void SetProgressMax(int maximum) override { maximum_ = maximum; }
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return maximum_; }
  void Yield() override {}
  void EntryComplete() override { ++Completed; }

  std::vector<std::string> Titles;
  std::vector<std::vector<std::string>> Details;
  int Completed = 0;

 private:
  int maximum_ = 100;
};

}  // namespace quorvel::fuzz
