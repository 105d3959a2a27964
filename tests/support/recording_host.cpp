// SPDX-License-Identifier: MIT
#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel::test {

std::string RecordingHost::EntryText(size_t index) const {
  const Entry& entry = entries.at(index);
  std::string text = entry.title + "\n";
  for (const std::string& detail : entry.details) text += "  " + detail + "\n";
  return text;
}

void RecordingHost::EntryStarted(const FileReport& report) {
  stageLines_.clear();
  CheckLinesOnlyGrow(report);
  log_.EntryStarted(report);
}

void RecordingHost::EntryReported(const FileReport& report) {
  CheckLinesOnlyGrow(report);
  log_.EntryReported(report);
}

void RecordingHost::FileFinished(const FileReport& report) {
  CheckLinesOnlyGrow(report);
  log_.EntryReported(report);
  results.push_back(report);
}

void RecordingHost::EntryAdded(const std::string& title, const std::string&) {
  entries.push_back({title, {}});
}

void RecordingHost::CheckLinesOnlyGrow(const FileReport& report) {
  const std::vector<std::string> lines = EntryTextOf(report).details;
  const bool grows = lines.size() >= stageLines_.size() &&
                     std::equal(stageLines_.begin(), stageLines_.end(), lines.begin());
  EXPECT_TRUE(grows) << "a stage of the report of " << report.path << " drops or changes a line";
  stageLines_ = lines;
}

}  // namespace quorvel::test
