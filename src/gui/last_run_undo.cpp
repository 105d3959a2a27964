// SPDX-License-Identifier: MIT
#include "gui/last_run_undo.h"

#include <algorithm>

namespace quorvel {

// Builds the record of the run in progress in current_ and keeps the run that undo works on in
// last_. RunBegan starts a fresh record, FileFinished counts edits per file, and RunEnded moves
// the record to last_ if a file was cleaned. Undone then lowers the counts in last_, from which
// Now and the two file lists are worked out.
void LastRunUndo::RunBegan(uint64_t run) {
  current_ = RunFiles();
  current_.id = run;
}

LastRunUndo::File& LastRunUndo::FileOf(RunFiles& run, const std::string& path) {
  // A path seen before keeps its index, so a file cleaned twice has one entry with two edits,
  // placed where it first came. Indices stay valid when the vector grows.
  const auto [place, added] = run.byPath.emplace(path, run.files.size());
  if (added) run.files.push_back({path});
  return run.files[place->second];
}

// Only the files the job went through count: a preview, a refusal or an error changed nothing.
void LastRunUndo::FileFinished(const FileReport& report) {
  if (report.kind != EntryKind::kFile) return;
  if (report.outcome != FileOutcome::kCleaned && report.outcome != FileOutcome::kNothingToDo) {
    return;
  }
  File& file = FileOf(current_, report.path);
  // A file that needed nothing stays listed with 0 edits, but does not make the run count as
  // changed.
  if (report.outcome != FileOutcome::kCleaned) return;
  ++file.edits;
  if (report.undo == UndoKeeping::kKept) {
    ++file.kept;
    current_.keptAny = true;
  }
  current_.changed = true;
  if (report.undo != UndoKeeping::kOff) current_.undoOff = false;
}

void LastRunUndo::RunEnded() {
  if (!current_.changed) return;
  last_ = std::move(current_);
  hasLast_ = true;
  // A moved-from record can't be relied on; a new one also sets undoOff back to true.
  current_ = RunFiles();
}

void LastRunUndo::Undone(const RestoreResult& result) {
  const auto place = last_.byPath.find(result.path);
  if (place == last_.byPath.end()) return;
  File& file = last_.files[place->second];
  switch (result.outcome) {
    case RestoreOutcome::kRestored:
    case RestoreOutcome::kRecovered:
      // Each result stands for one edit: from 2 edits and 2 kept, the first leaves 1 and 1 with
      // the file still ready, the second 0 and 0 and done.
      file.edits = std::max(file.edits - 1, 0);
      file.kept = std::max(file.kept - 1, 0);
      file.done = file.edits == 0;
      return;
    case RestoreOutcome::kBusy:
    case RestoreOutcome::kFailed:
      return;
    case RestoreOutcome::kUnchanged:
    case RestoreOutcome::kNothingKept:
    case RestoreOutcome::kRefused:
      file.done = true;
      return;
  }
}

LastRunUndo::State LastRunUndo::Now() const {
  if (!hasLast_) return State::kNoRun;
  const auto& files = last_.files;
  if (std::any_of(files.begin(), files.end(), Ready)) return State::kReady;
  // keptAny is not lowered as records are used up, so a run fully given back reads as kUndone and
  // not kNothingKept.
  return last_.keptAny ? State::kUndone : State::kNothingKept;
}

std::vector<FileOfRun> LastRunUndo::FilesToUndo() const {
  std::vector<FileOfRun> files;
  for (const File& file : last_.files) {
    if (!file.done) files.push_back({file.path, file.edits});
  }
  return files;
}

std::vector<std::string> LastRunUndo::FilesReady() const {
  std::vector<std::string> paths;
  for (const File& file : last_.files) {
    if (Ready(file)) paths.push_back(file.path);
  }
  return paths;
}

}  // namespace quorvel
