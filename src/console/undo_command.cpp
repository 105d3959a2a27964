// SPDX-License-Identifier: MIT
#include "console/undo_command.h"

#include "batch/exit_status.h"
#include "batch/file_words.h"
#include "batch/setting_options.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"
#include "job/undo_text.h"

namespace quorvel {
namespace {

// Why the command line is no undo command that can run; empty when it is one.
std::string UsageProblem(const CommandLine& command) {
  // The first problem found is the one reported, so two commands at once are refused before the
  // files are looked at.
  if (command.undo && command.undoList) return "--undo and --undo-list do not go together";
  // Setting options are not refused here, because RunUndoCommand applies them.
  if (command.dryRun || command.open || !command.switchesSeen.Empty()) {
    return "--undo and --undo-list take no switches, --dry-run or --open";
  }
  if (command.undo && command.fileArgs.empty()) {
    return "--undo takes the files to give back: quorvel --undo FILE...";
  }
  if (command.undoList && !command.fileArgs.empty()) return "--undo-list takes no files";
  return {};
}

bool Undone(const RestoreResult& result) {
  return result.outcome == RestoreOutcome::kRestored ||
         result.outcome == RestoreOutcome::kRecovered;
}

int UndoFiles(const CommandLine& command, ConsoleHost& host, const TrimSettings& settings,
              std::FILE* err) {
  const FileWordMatches matches = MatchFileWords(command.fileArgs);
  // One word without a match makes the exit status 1, but the files that did match are still
  // undone.
  bool allUndone = matches.unmatchedWords.empty();
  for (const std::string& word : matches.unmatchedWords) {
    std::fprintf(err, "quorvel: no file matches %s\n", word.c_str());
  }
  UndoStore store(UndoSpaceBytes(settings));
  for (const std::string& path : matches.paths) {
    // Asked between files, so an undo under way is finished first. The files left over count as
    // not undone.
    if (host.ShouldStop()) {
      allUndone = false;
      break;
    }
    RestoreResult result = UndoLatestEdit(path, store, settings.safeAgainstPowerLoss);
    // Report and messages name the file as the command line matched it, whatever path the result
    // came back with.
    result.path = path;
    host.UndoFinished(result);
    if (!Undone(result)) {
      allUndone = false;
      std::fprintf(err, "quorvel: %s: Not undone: %s\n", path.c_str(), result.reason.c_str());
    }
  }
  // Worked out before EndUndoRun, which is handed the same status that the process returns.
  const int status = allUndone ? kExitProcessed : kExitFailed;
  host.EndUndoRun(status);
  return status;
}

int ListUndoable(ConsoleHost& host, std::FILE* out) {
  const std::vector<ListedUndoRecord> records = ReadableUndoRecords();
  JsonReport* json = host.Json();
  for (const ListedUndoRecord& listed : records) {
    if (json != nullptr) {
      json->Undoable(listed);
    } else {
      std::fprintf(out, "%s\n", UndoableLine(listed).c_str());
    }
  }
  // Only the text output says that the list is empty; with a JSON report an empty list writes no
  // line.
  if (json == nullptr && records.empty()) std::fprintf(out, "%s\n", NothingUndoableText().c_str());
  std::fflush(out);
  return kExitProcessed;
}

}  // namespace

int RunUndoCommand(const CommandLine& command, ConsoleHost& host, TrimSettings settings,
                   std::FILE* out, std::FILE* err) {
  if (const std::string problem = UsageProblem(command); !problem.empty()) {
    std::fprintf(err, "quorvel: %s\n", problem.c_str());
    return kExitUsage;
  }
  // The order matters: the settings file replaces the saved settings as a whole, so options
  // applied before it would be lost. `settings` is a copy, and the caller's stay as they were.
  if (command.settingsOfFile) settings = *command.settingsOfFile;
  ApplySettingOptions(command.settingOptions, settings);
  // Whatever is not a list is run as --undo, so the caller must have seen one of the two options.
  return command.undoList ? ListUndoable(host, out) : UndoFiles(command, host, settings, err);
}

}  // namespace quorvel
