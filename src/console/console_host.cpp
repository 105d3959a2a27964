#include "console/console_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace quorvel {
namespace {

constexpr int kBarWidth = 40;

std::string BarText(int position, int maximum) {
  const int64_t clamped = std::clamp<int64_t>(position, 0, std::max(maximum, 0));
  const int64_t filled = maximum > 0 ? clamped * kBarWidth / maximum : 0;
  const int64_t percent = maximum > 0 ? clamped * 100 / maximum : 0;
  std::string text = "[";
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(kBarWidth - filled), '.');
  text += "] " + std::to_string(percent) + "%";
  return text;
}

}  // namespace

ConsoleHost::ConsoleHost(std::FILE* out, std::FILE* err, bool showProgress)
    : echo_(out), err_(err), showProgress_(showProgress && err != nullptr) {}

void ConsoleHost::LogFileEntry(const std::string& text) {
  ClearBar();
  title_ = text;
  echo_.EntryStarted(title_);
}

void ConsoleHost::LogDetail(const std::string& text) {
  echo_.DetailAdded(text);
}

void ConsoleHost::LogAppendToEntry(const std::string& text) {
  title_ += " - " + text;
  echo_.TitleChanged(title_);
}

void ConsoleHost::SetProgressMax(int maximum) {
  maximum_ = maximum;
  DrawBar();
}

void ConsoleHost::SetProgressPos(int position) {
  position_ = position;
  DrawBar();
}

void ConsoleHost::EntryComplete() {
  ClearBar();
  echo_.Flush();
}

void ConsoleHost::Finish() {
  ClearBar();
  echo_.Flush();
}

// An empty bar (position 0) is not drawn: it stands for "nothing going on".
void ConsoleHost::DrawBar() {
  if (!showProgress_) return;
  if (position_ <= 0) {
    ClearBar();
    return;
  }
  const std::string text = BarText(position_, maximum_);
  if (text == drawn_) return;
  std::fprintf(err_, "\r%s", text.c_str());
  std::fflush(err_);
  drawn_ = text;
}

void ConsoleHost::ClearBar() {
  if (drawn_.empty()) return;
  std::fprintf(err_, "\r%s\r", std::string(drawn_.size(), ' ').c_str());
  std::fflush(err_);
  drawn_.clear();
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace quorvel
