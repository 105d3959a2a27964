// SPDX-License-Identifier: MIT
#include "job/report_log.h"

namespace quorvel {

// Turns growing reports into sink calls by difference: shown_ holds what the sink already has, and
// only what goes beyond it is sent. Starting an entry sends the bare name and records the kind,
// path and following_ that EntryReported checks before it adds the rest. Add ends the following,
// so later reports for the earlier entry are dropped.
void ReportLog::EntryStarted(const FileReport& report) {
  shown_ = {EntryNameOf(report), {}};
  kind_ = report.kind;
  path_ = report.path;
  const bool aboutPath = report.kind == EntryKind::kFile || report.kind == EntryKind::kFolder;
  sink_.EntryAdded(shown_.title, aboutPath ? report.path : std::string());
  following_ = true;
  EntryReported(report);
}

bool ReportLog::IsCurrent(const FileReport& report) const {
  return following_ && report.kind == kind_ && report.path == path_;
}

void ReportLog::EntryReported(const FileReport& report) {
  if (!IsCurrent(report)) return;
  LogEntryText text = EntryTextOf(report);
  // Lines are matched by count, not by text, so a report's details may only grow at the end.
  for (size_t i = shown_.details.size(); i < text.details.size(); ++i) {
    sink_.DetailAdded(text.details[i]);
  }
  if (text.title != shown_.title) sink_.TitleChanged(text.title);
  shown_ = std::move(text);
}

void ReportLog::BatchStarted(const BatchStart& start) {
  for (const LogEntryText& entry : BatchEntries(start)) Add(entry);
}

void ReportLog::BatchEnded(const BatchEnd& end) {
  for (const LogEntryText& entry : BatchEndEntries(end)) Add(entry);
}

void ReportLog::Add(const LogEntryText& entry, const std::string& path) {
  sink_.EntryAdded(entry.title, path);
  for (const std::string& detail : entry.details) sink_.DetailAdded(detail);
  following_ = false;
  shown_ = entry;
}

}  // namespace quorvel
