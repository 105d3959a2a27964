// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

// Writes the processing log to a stream as it is completed: an entry's final title on one line,
// then each detail line indented by two blanks, flushed at once. An entry is written when it is
// completed, when the next entry starts, or at Flush.
class LogEcho {
 public:
  explicit LogEcho(std::FILE* out = stdout) : out_(out) {}
  ~LogEcho() { Flush(); }
  LogEcho(const LogEcho&) = delete;
  LogEcho& operator=(const LogEcho&) = delete;

  void EntryStarted(const std::string& title);
  void DetailAdded(const std::string& text);
  void TitleChanged(const std::string& title);
  // Writes the pending entry, if there is one.
  void Flush();

 private:
  std::FILE* out_;
  bool pending_ = false;
  std::string title_;
  std::vector<std::string> details_;
};

// The status a run ends with once its log is out: `status`, or 1 (failed) in place of 0 when
// `out` could not take everything written to it, which is then said on `err`.
int StatusAfterLog(std::FILE* out, std::FILE* err, int status);

}  // namespace quorvel
