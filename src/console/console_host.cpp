// SPDX-License-Identifier: MIT
#include "console/console_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "console/stop_signals.h"
#include "job/undo_text.h"

namespace quorvel {
namespace {

// Turns the job's calls into console output. Reports pass through log_, which hands its text back
// to this object's private LogSink methods, and these pass it on to echo_. Finished files and the
// batch's start and end also go to verdict_ and, with the JSON form, to json_. Progress calls
// store their values for a one-line bar on err_, and drawn_ holds the text that stands there. That
// line is cleared before an entry, a file's result or an undo's result goes out, so that the two
// do not mix on a terminal.
constexpr int kBarWidth = 20;
constexpr size_t kNameWidth = 32;

std::string BarText(int position, int maximum) {
  // Pulling the position into 0..maximum keeps both repeat counts below from going negative. The
  // 64-bit type keeps the products from overflowing for large positions.
  const int64_t clamped = std::clamp<int64_t>(position, 0, std::max(maximum, 0));
  // Both divisions round down, so the bar is full only at the maximum: 7 of 8 gives 140 / 8 = 17
  // marks and 87%.
  const int64_t filled = maximum > 0 ? clamped * kBarWidth / maximum : 0;
  const int64_t percent = maximum > 0 ? clamped * 100 / maximum : 0;
  std::string text = "[";
  text.append(static_cast<size_t>(filled), '#');
  text.append(static_cast<size_t>(kBarWidth - filled), '.');
  text += "] " + std::to_string(percent) + "%";
  return text;
}

// The end of a long name, cut where a character starts, so that the line stays on one row.
std::string ShortName(const std::string& name) {
  if (name.size() <= kNameWidth) return name;
  // The width counts bytes, dots included: a 40-byte name is cut at 40 - 29 = 11. Skipping UTF-8
  // continuation bytes can then make it shorter still.
  size_t start = name.size() - (kNameWidth - 3);
  while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
  std::string text = "...";
  text.append(name, start);
  return text;
}

const char* PhaseWord(JobPhase phase) {
  switch (phase) {
    case JobPhase::kCheck:
      return "check";
    case JobPhase::kScan:
      // Shares the return after the switch, which gives a phase outside the list a word too.
      break;
    case JobPhase::kPeak:
      return "peak";
    case JobPhase::kLoudness:
      return "loudness";
    case JobPhase::kAlbum:
      return "album";
    case JobPhase::kRewrite:
      return "rewrite";
    case JobPhase::kCommit:
      return "commit";
  }
  return "scan";
}

}  // namespace

// With the JSON form echo_ gets no stream, because `out` then belongs to the report.
ConsoleHost::ConsoleHost(std::FILE* out, std::FILE* err, ProgressBar progress, Form form)
    : echo_(form == Form::kLog ? out : nullptr),
      verdict_(err),
      err_(err),
      showProgress_(progress == ProgressBar::kShown && err != nullptr) {
  if (form == Form::kJson) json_.emplace(out);
}

void ConsoleHost::EntryAdded(const std::string& title, const std::string&) {
  ClearBar();
  name_ = title;
  // A new entry starts over at the scan, or its first bar would show the last phase of the entry
  // before.
  phase_ = JobPhase::kScan;
  echo_.EntryStarted(title);
}

void ConsoleHost::DetailAdded(const std::string& text) {
  echo_.DetailAdded(text);
}

void ConsoleHost::TitleChanged(const std::string& title) {
  echo_.TitleChanged(title);
}

void ConsoleHost::EntryStarted(const FileReport& report) {
  log_.EntryStarted(report);
}

void ConsoleHost::EntryReported(const FileReport& report) {
  log_.EntryReported(report);
}

void ConsoleHost::SetProgressMax(int maximum) {
  maximum_ = maximum;
  DrawBar();
}

void ConsoleHost::SetProgressPos(int position) {
  position_ = position;
  DrawBar();
}

void ConsoleHost::PhaseStarted(JobPhase phase) {
  phase_ = phase;
}

void ConsoleHost::BatchFileStarted(int number, int count) {
  // Nothing is drawn here; the numbers show up with the next progress call.
  fileNumber_ = number;
  fileCount_ = count;
}

void ConsoleHost::FileFinished(const FileReport& report) {
  ClearBar();
  log_.EntryReported(report);
  verdict_.FileFinished(report);
  if (json_) json_->FileFinished(report);
}

void ConsoleHost::BatchStarted(const BatchStart& start) {
  log_.BatchStarted(start);
  verdict_.BatchStarted(start);
  if (json_) json_->BatchStarted(start);
}

void ConsoleHost::BatchEnded(const BatchEnd& end) {
  log_.BatchEnded(end);
  verdict_.BatchEnded(end);
  if (json_) json_->BatchEnded(end);
}

void ConsoleHost::EntryComplete() {
  ClearBar();
  echo_.Flush();
}

void ConsoleHost::Finish() {
  ClearBar();
  echo_.Flush();
}

void ConsoleHost::UndoFinished(const RestoreResult& result) {
  ClearBar();
  const LogEntryText entry = UndoEntryTextOf(result);
  log_.Add(entry);
  if (json_) json_->UndoFinished(result, entry.details);
  echo_.Flush();
}

void ConsoleHost::EndUndoRun(int exitStatus) {
  Finish();
  if (json_) json_->UndoSummary(exitStatus);
}

void ConsoleHost::EndRun(int exitStatus) {
  Finish();
  if (json_) json_->Summary(exitStatus);
}

// An empty bar (position 0) is not drawn: it stands for "nothing going on".
void ConsoleHost::DrawBar() {
  if (!showProgress_) return;
  if (position_ <= 0) {
    ClearBar();
    return;
  }
  std::string text;
  if (fileCount_ > 0) {
    text.append("file ").append(std::to_string(fileNumber_));
    text.append(" of ").append(std::to_string(fileCount_)).append(" ");
  }
  if (!name_.empty()) text.append(ShortName(name_)).append(": ");
  text.append(PhaseWord(phase_)).append(" ").append(BarText(position_, maximum_));
  Draw(text);
}

void ConsoleHost::BatchFilesDone(int done, int count) {
  if (!showProgress_) return;
  Draw(std::to_string(done) + " of " + std::to_string(count) + " files done " +
       BarText(done, count));
}

void ConsoleHost::Draw(const std::string& text) {
  // Many positions give the same text (250 to 259 of 1000 are all 5 marks and 25%), so this saves
  // needless writes.
  if (text == drawn_) return;
  std::fprintf(err_, "\r%s", text.c_str());
  std::fflush(err_);
  drawn_ = text;
}

void ConsoleHost::ClearBar() {
  // With progress off drawn_ stays empty, so this returns before it touches err_, which may then
  // be null.
  if (drawn_.empty()) return;
  // Blanks cover the old text, and the second return puts the cursor back at the start of the row
  // for whatever is written next.
  std::fprintf(err_, "\r%s\r", std::string(drawn_.size(), ' ').c_str());
  std::fflush(err_);
  drawn_.clear();
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

bool ConsoleHost::ShouldStop() {
  return StopSignalReceived() != 0;
}

}  // namespace quorvel
