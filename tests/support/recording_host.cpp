// SPDX-License-Identifier: MIT
#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvel::test {

// Passes each report on to the log, whose callbacks fill the entries, and checks on the way that a
// report's details only grow. EntryStarted has to come first for a report, because it clears the
// lines and the picture flag that the later stages go by. The picture is kept after the log call,
// so its entry count includes an entry added by that call.
std::string RecordingHost::EntryText(size_t index) const {
  const Entry& entry = entries.at(index);
  std::string text = entry.title + "\n";
  for (const std::string& detail : entry.details) text += "  " + detail + "\n";
  return text;
}

void RecordingHost::EntryStarted(const FileReport& report) {
  stageLines_.clear();
  pictureKept_ = false;
  CheckLinesOnlyGrow(report);
  log_.EntryStarted(report);
  KeepPicture(report);
}

void RecordingHost::EntryReported(const FileReport& report) {
  CheckLinesOnlyGrow(report);
  log_.EntryReported(report);
  KeepPicture(report);
}

void RecordingHost::FileFinished(const FileReport& report) {
  CheckLinesOnlyGrow(report);
  log_.EntryReported(report);
  KeepPicture(report);
  results.push_back(report);
}

void RecordingHost::KeepPicture(const FileReport& report) {
  if (!wantsPictures || pictureKept_ || !report.plan) return;
  pictures.push_back(report.plan->ends);
  pictureEntries.push_back(entries.size());
  pictureKept_ = true;
}

void RecordingHost::EntryAdded(const std::string& title, const std::string&) {
  entries.push_back({title, {}});
}

void RecordingHost::CheckLinesOnlyGrow(const FileReport& report) {
  const std::vector<std::string> lines = EntryTextOf(report).details;
  // The size test comes first because std::equal would read past the end of a shorter list.
  const bool grows = lines.size() >= stageLines_.size() &&
                     std::equal(stageLines_.begin(), stageLines_.end(), lines.begin());
  EXPECT_TRUE(grows) << "a stage of the report of " << report.path << " drops or changes a line";
  stageLines_ = lines;
}

}  // namespace quorvel::test
