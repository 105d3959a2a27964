// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

// Where the processing log's text goes (the window's log tree, the log echo on standard output,
// a test's record): entries after one another, each a title and detail lines. The text comes
// from the wording module through ReportLog.
class LogSink {
 public:
  virtual ~LogSink() = default;

  // A new entry after all others, which becomes the current one; `path` is the file it is about
  // (empty when it is about none).
  virtual void EntryAdded(const std::string& title, const std::string& path) = 0;
  // A detail line under the current entry.
  virtual void DetailAdded(const std::string& text) = 0;
  // The current entry's title is now `title`.
  virtual void TitleChanged(const std::string& title) = 0;
};

}  // namespace quorvel
