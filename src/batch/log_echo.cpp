// SPDX-License-Identifier: MIT
#include "batch/log_echo.h"

#include "batch/exit_status.h"

namespace quorvel {

void LogEcho::EntryStarted(const std::string& title) {
  Flush();
  pending_ = true;
  title_ = title;
}

void LogEcho::DetailAdded(const std::string& text) {
  if (pending_) details_.push_back(text);
}

void LogEcho::TitleChanged(const std::string& title) {
  if (pending_) title_ = title;
}

void LogEcho::Flush() {
  if (!pending_ || out_ == nullptr) return;
  std::fprintf(out_, "%s\n", title_.c_str());
  for (const std::string& detail : details_) std::fprintf(out_, "  %s\n", detail.c_str());
  std::fflush(out_);
  pending_ = false;
  title_.clear();
  details_.clear();
}

int StatusAfterLog(std::FILE* out, std::FILE* err, int status) {
  // A log that could not be written is a failure of the run, even when every file went well.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "quorvel: the log could not be written to the standard output\n");
    if (status == kExitProcessed) status = kExitFailed;
  }
  return status;
}

}  // namespace quorvel
