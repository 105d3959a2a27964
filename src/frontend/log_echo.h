#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

// Writes the processing log to a stream as it is completed: an entry's final title on one line,
// then each detail line indented by two blanks, flushed at once. An entry is written when it is
// completed, when the next entry starts, or at Flush.
class TLogEcho {
 public:
  explicit TLogEcho(std::FILE* out = stdout) : out_(out) {}
  ~TLogEcho() { Flush(); }
  TLogEcho(const TLogEcho&) = delete;
  TLogEcho& operator=(const TLogEcho&) = delete;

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

}  // namespace quorvel
