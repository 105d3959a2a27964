// SPDX-License-Identifier: MIT
#include "batch/batch_run.h"

#include <algorithm>

#include "batch/command_line_parser.h"
#include "batch/exit_status.h"
#include "batch/file_words.h"
#include "batch/help_text.h"
#include "batch/parallel_batch.h"
#include "batch/worker_count.h"
#include "platform/io_error.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

const CharSet kBatchSwitches("BCENTXbcentx");

// Only the letters that change something are tested; their twins name the default.
void ApplySwitches(const CharSet& seen, TrimSettings& live) {
  live.trimBegin = !seen.Contains('b');
  live.trimEnd = !seen.Contains('e');
  live.compactFile = seen.Contains('C');
  live.truncateFile = !seen.Contains('t');
  live.normalize = seen.Contains('N');
}

BatchOutcome Stopped(BatchOutcome::Kind kind, const std::string& text) {
  BatchOutcome outcome;
  outcome.result = kind;
  outcome.helpText = text;
  return outcome;
}

BatchOutcome UsageError(const std::string& line) {
  return Stopped(BatchOutcome::Kind::kUsageError, CommandLineHelpText(line));
}

// --settings FILE: the run takes the file's settings in place of those it was given.
void TakeSettingsFile(const CommandLine& command, TrimSettings& live) {
  if (command.settingsOfFile) live = *command.settingsOfFile;
}

// Runs the batch's files between its BatchStarted and BatchEnded; an I/O error ends it there
// and travels on. A stop request (a signal) is honoured between files; the batch's end counts the
// files it left. Between files the host may hand over settings confirmed meanwhile. With more
// than one worker the files are processed several at a time (0: as many as suit the files).
void RunFiles(const std::vector<std::string>& paths, BatchStart start, TrimJob& job, JobHost& host,
              TrimSettings& live, int workers, BatchOutcome& outcome) {
  start.files = paths.size();
  start.settings = live;
  host.BatchStarted(start);
  if (workers == 0) workers = DefaultWorkerCount(paths);
  FileRun run{paths,
              std::min(workers, static_cast<int>(paths.size())),
              live,
              start.preview ? JobMode::kPreview : JobMode::kApply,
              {}};
  FileRunEnd runEnd;
  BatchEnd end;
  try {
    ProcessFileRun(run, job, host, runEnd);
  } catch (const IoError&) {
    end.endedByError = true;
    host.BatchEnded(end);
    throw;
  }
  host.SetProgressPos(0);
  live = run.settings;
  end.notProcessed = runEnd.notProcessed.size();
  outcome.notProcessed = end.notProcessed;
  host.BatchEnded(end);
}

// The files of --open, taken as a drop takes them: the settings stay as they are.
BatchOutcome RunOpen(const CommandLine& command, TrimJob& job, JobHost& host, TrimSettings& live,
                     int workers) {
  BatchOutcome outcome;
  outcome.stayOpen = true;
  outcome.result = BatchOutcome::Kind::kProcessed;
  BatchStart start;
  start.fileWords = command.fileArgs;
  start.preview = command.dryRun;
  start.open = true;
  // No switch letter counts here, but the setting options do: they are asked for by name.
  TakeSettingsFile(command, live);
  ApplySettingOptions(command.settingOptions, live);
  RunFiles(DroppedFiles(command.fileArgs), start, job, host, live, workers, outcome);
  return outcome;
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& words) {
  CommandLine command = ParseCommandLine(words, kBatchSwitches);
  if (command.settingsFile.empty() || !command.refused.empty() || command.help || command.version) {
    return command;
  }
  // A file that can't be read is a bad command line: it never stands for the defaults.
  try {
    command.settingsOfFile = LoadSettingsFrom(command.settingsFile);
  } catch (const IoError& error) {
    command.refused = command.settingsFile;
    command.refusal =
        "the settings file \"" + command.settingsFile + "\" can't be read: " + error.what();
  }
  return command;
}

BatchOutcome RunBatch(const CommandLine& command, TrimJob& job, JobHost& host, TrimSettings& live,
                      int workers) {
  if (!command.refusal.empty()) {
    return UsageError("****** Quorvel batch error: " + command.refusal);
  }
  if (!command.refused.empty()) {
    return UsageError("****** Quorvel batch error: Unknown parameter \"" + command.refused + "\"");
  }
  if (command.help) return Stopped(BatchOutcome::Kind::kInformation, FullHelpText());
  if (command.version) return Stopped(BatchOutcome::Kind::kInformation, VersionText());
  if (command.fileArgs.empty()) {
    return UsageError("****** Quorvel batch error: invalid number of parameters.");
  }
  if (command.open) return RunOpen(command, job, host, live, workers);

  TakeSettingsFile(command, live);
  ApplySwitches(command.switchesSeen, live);
  ApplySettingOptions(command.settingOptions, live);

  BatchOutcome outcome;
  outcome.stayOpen = command.switchesSeen.Contains('x');
  outcome.result = BatchOutcome::Kind::kProcessed;
  const FileWordMatches matches = MatchFileWords(command.fileArgs);
  BatchStart start;
  start.fileWords = command.fileArgs;
  start.unmatchedWords = matches.unmatchedWords;
  start.preview = command.dryRun;
  if (matches.paths.empty()) {
    start.settings = live;
    host.BatchStarted(start);
    BatchEnd end;
    end.noFilesMatching = true;
    host.BatchEnded(end);
    outcome.result = BatchOutcome::Kind::kNoFilesMatching;
    return outcome;
  }
  // Each match is processed where the search found it, not looked up again by its bare name.
  RunFiles(matches.paths, start, job, host, live, workers, outcome);
  return outcome;
}

bool SetsSettings(const CommandLine& command) {
  return !command.settingOptions.empty() || !command.settingsFile.empty();
}

bool RunsWithoutWindow(const CommandLine& command) {
  return command.refused.empty() &&
         (command.help || command.version || command.json || AsksForUndo(command));
}

bool AsksForUndo(const CommandLine& command) {
  return command.refused.empty() && !command.help && !command.version &&
         (command.undo || command.undoList);
}

bool AsksForJson(const CommandLine& command) {
  return command.refused.empty() && command.json;
}

bool AsksForPreview(const CommandLine& command) {
  return command.refused.empty() && command.dryRun;
}

bool MayProcessFiles(const CommandLine& command, FrontEnd frontEnd) {
  if (!command.refused.empty() || command.help || command.version) return false;
  return !command.fileArgs.empty() || (frontEnd == FrontEnd::kWindow && !command.anyWords);
}

std::optional<std::vector<std::string>> FilesToOpen(const CommandLine& command) {
  if (!command.refused.empty() || command.help || command.version || command.dryRun ||
      !command.open || SetsSettings(command)) {
    return std::nullopt;
  }
  return DroppedFiles(command.fileArgs);
}

int ExitStatusOf(const BatchOutcome& outcome, const BatchVerdict& verdict) {
  switch (outcome.result) {
    case BatchOutcome::Kind::kUsageError:
      return kExitUsage;
    case BatchOutcome::Kind::kInformation:
      return kExitProcessed;
    case BatchOutcome::Kind::kNoFilesMatching:
      return kExitFailed;
    case BatchOutcome::Kind::kProcessed:
      break;
  }
  return verdict.ExitStatus();
}

}  // namespace quorvel
