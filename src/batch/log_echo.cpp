#include "batch/log_echo.h"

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

}  // namespace quorvel
