// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "job/file_report.h"
#include "job/run_undo.h"
#include "job/undo_restore.h"

namespace quorvel {

// Which run "Undo last run" takes back, and what of it is left to take back, without the window's
// widgets. The last run is the window's latest run that changed a file: a run of previews, or one
// whose files needed nothing, leaves the run before it the last. An undo can't itself be undone:
// giving a file back uses up its edit's record, and cleaning the file again makes the edit again.
// So once every file of the last run is given back (or can't be), nothing is left to undo until a
// run changes a file again. Only this window's runs count; `quorvel --undo` takes back the edits
// of earlier starts and of other programs.
class LastRunUndo {
 public:
  enum class State {
    kNoRun,        // no run of this window has changed a file
    kNothingKept,  // the last run's edits keep nothing to undo them
    kUndone,       // every file of the last run was given back, or can't be
    kReady,        // files of the last run can be given back
  };

  // A run of the window begins; the edits it makes belong to the store's run `run`.
  void RunBegan(uint64_t run);
  // A file of the run in progress came to the report's outcome.
  void FileFinished(const FileReport& report);
  // The run in progress is over: when it changed a file, it is the last run from now on.
  void RunEnded();
  // An undo of the last run tells what became of an edit of one of its files. A file given back
  // or refused is done with; one that was busy or that an error stopped can be tried again.
  void Undone(const RestoreResult& result);

  State Now() const;
  // The store's run of the last run.
  uint64_t Run() const { return last_.id; }
  // What an undo takes now, in the run's order: every file of the run that no undo is done with
  // (one whose edit kept nothing is named too, so that the undo's entries leave no file out).
  std::vector<FileOfRun> FilesToUndo() const;
  // The files with an edit still to give back.
  std::vector<std::string> FilesReady() const;
  // Every edit of the last run kept nothing because undo was off ([Safety] UndoSpace = 0).
  bool UndoWasOff() const { return last_.undoOff; }

 private:
  struct File {
    std::string path;
    int edits = 0;  // still to give back
    int kept = 0;   // ... of which the store keeps a record
    bool done = false;
  };
  struct RunFiles {
    uint64_t id = 0;
    std::vector<File> files;
    std::map<std::string, size_t> byPath;
    bool changed = false;  // a file of it was cleaned
    bool keptAny = false;  // ... and the store keeps the record of an edit
    bool undoOff = true;   // ... or every cleaned one kept nothing because undo was off
  };
  static File& FileOf(RunFiles& run, const std::string& path);
  static bool Ready(const File& file) { return !file.done && file.kept > 0; }

  RunFiles current_;
  RunFiles last_;
  bool hasLast_ = false;
};

}  // namespace quorvel
