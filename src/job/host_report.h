// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "job/file_report.h"
#include "job/job_host.h"
#include "job/log_sink.h"
#include "job/report_log.h"

namespace quorvel {

// Tells a host the stages of an entry's report: the report itself, and the log's text calls
// (LogFileEntry, LogDetail, LogAppendToEntry) made from it by the wording module, for the hosts
// that still take the text.
class HostReport {
 public:
  explicit HostReport(JobHost& host) : host_(host), sink_(host), log_(sink_) {}
  HostReport(const HostReport&) = delete;
  HostReport& operator=(const HostReport&) = delete;

  void Started(const FileReport& report) {
    host_.EntryStarted(report);
    log_.EntryStarted(report);
  }
  void Reported(const FileReport& report) {
    host_.EntryReported(report);
    log_.EntryReported(report);
  }
  // The report is finished: its last lines and title, its result, and the entry is complete.
  void Finished(const FileReport& report) {
    log_.EntryReported(report);
    host_.FileFinished(report);
    host_.EntryComplete();
  }

 private:
  // The log's text calls of the host.
  class TextSink : public LogSink {
   public:
    explicit TextSink(JobHost& host) : host_(host) {}
    void EntryAdded(const std::string& title, const std::string&) override {
      title_ = title;
      host_.LogFileEntry(title);
    }
    void DetailAdded(const std::string& text) override { host_.LogDetail(text); }
    // A title only ever grows by " - " and how its entry ended.
    void TitleChanged(const std::string& title) override {
      host_.LogAppendToEntry(title.substr(title_.size() + 3));
      title_ = title;
    }

   private:
    JobHost& host_;
    std::string title_;
  };

  JobHost& host_;
  TextSink sink_;
  ReportLog log_;
};

}  // namespace quorvel
