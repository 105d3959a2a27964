// SPDX-License-Identifier: MIT
#include "batch/batch_run.h"

#include "batch/command_line_parser.h"
#include "batch/exit_status.h"
#include "batch/file_words.h"
#include "batch/help_text.h"
#include "platform/io_error.h"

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

// "options: " and the five settings, each after " no " when it is off. The pieces are joined as
// they stand, so " no " after a word that ends in a blank gives two blanks.
std::string OptionsLine(const TrimSettings& s) {
  std::string line = "options: ";
  const auto add = [&line](bool on, const char* word) {
    if (!on) line += " no ";
    line += word;
  };
  add(s.trimBegin, "trim begin - ");
  add(s.trimEnd, "trim end - ");
  add(s.compactFile, "compact - ");
  add(s.truncateFile, "truncate - ");
  add(s.normalize, "normalize.");
  return line;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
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

// One line per problem on the diagnostics stream, written at once: "quorvel: PATH: REASON".
void Diagnose(std::FILE* diagnostics, const std::string& path, const std::string& reason) {
  std::fprintf(diagnostics, "quorvel: %s: %s\n", path.c_str(), reason.c_str());
  std::fflush(diagnostics);
}

// Processes the files one after the other; returns whether one of them was refused. A stop
// request (a signal) is honoured between files only; `notProcessed` counts the files it left.
bool ProcessFiles(const std::vector<std::string>& paths, TrimJob& job, JobHost& host,
                  const TrimSettings& live, JobMode mode, std::FILE* diagnostics,
                  size_t& notProcessed) {
  bool refused = false;
  const int count = static_cast<int>(paths.size());
  for (int index = 0; index < count; ++index) {
    const std::string& path = paths[static_cast<size_t>(index)];
    if (host.ShouldStop()) {
      notProcessed = paths.size() - static_cast<size_t>(index);
      break;
    }
    host.BatchFileStarted(index + 1, count);
    try {
      job.ProcessFile(path, live, mode);
    } catch (const IoError& error) {
      Diagnose(diagnostics, path, error.what());
      throw;
    }
    if (!job.Refusal().empty()) {
      Diagnose(diagnostics, path, job.Refusal());
      refused = true;
    }
    host.Yield();
  }
  host.SetProgressPos(0);
  return refused;
}

// The files of --open, taken as a drop takes them: the settings stay as they are.
BatchOutcome RunOpen(const std::vector<std::string>& words, TrimJob& job, JobHost& host,
                     const TrimSettings& live, JobMode mode, std::FILE* diagnostics) {
  BatchOutcome outcome;
  outcome.stayOpen = true;
  outcome.result = BatchOutcome::Kind::kProcessed;
  outcome.failed =
      ProcessFiles(DroppedFiles(words), job, host, live, mode, diagnostics, outcome.notProcessed);
  return outcome;
}

}  // namespace

BatchOutcome RunBatch(const std::vector<std::string>& words, TrimJob& job, JobHost& host,
                      TrimSettings& live, const BatchOptions& options) {
  const CommandLine command = ParseCommandLine(words, kBatchSwitches);
  if (!command.refused.empty()) {
    return UsageError("****** Quorvel batch error: Unknown parameter \"" + command.refused + "\"");
  }
  if (command.help) return Stopped(BatchOutcome::Kind::kInformation, FullHelpText());
  if (command.version) return Stopped(BatchOutcome::Kind::kInformation, VersionText());
  if (command.fileArgs.empty()) {
    return UsageError("****** Quorvel batch error: invalid number of parameters.");
  }
  // A dry run is a preview of every file: reported as a real run would be, nothing written.
  const JobMode mode = command.dryRun ? JobMode::kPreview : JobMode::kApply;
  if (command.open) return RunOpen(command.fileArgs, job, host, live, mode, options.diagnostics);

  host.LogFileEntry("Batch processing " + Joined(command.fileArgs));
  ApplySwitches(command.switchesSeen, live);
  host.LogDetail(OptionsLine(live));

  BatchOutcome outcome;
  outcome.stayOpen = command.switchesSeen.Contains('x');
  const FileWordMatches matches = MatchFileWords(command.fileArgs);
  // Also when no word matches: a script that watches standard error learns of it there.
  for (const std::string& word : matches.unmatchedWords) {
    std::fprintf(options.diagnostics, "quorvel: no file matches %s\n", word.c_str());
  }
  std::fflush(options.diagnostics);
  if (matches.paths.empty()) {
    host.LogFileEntry("No files matching - batch processing aborted.");
    outcome.result = BatchOutcome::Kind::kNoFilesMatching;
    return outcome;
  }
  outcome.failed = !matches.unmatchedWords.empty();
  // Each match is processed where the search found it, not looked up again by its bare name.
  if (ProcessFiles(matches.paths, job, host, live, mode, options.diagnostics,
                   outcome.notProcessed)) {
    outcome.failed = true;
  }
  outcome.result = BatchOutcome::Kind::kProcessed;
  return outcome;
}

bool AsksForInformation(const std::vector<std::string>& words) {
  const CommandLine command = ParseCommandLine(words, kBatchSwitches);
  return command.refused.empty() && (command.help || command.version);
}

bool AsksForPreview(const std::vector<std::string>& words) {
  const CommandLine command = ParseCommandLine(words, kBatchSwitches);
  return command.refused.empty() && command.dryRun;
}

std::optional<std::vector<std::string>> FilesToOpen(const std::vector<std::string>& words) {
  const CommandLine command = ParseCommandLine(words, kBatchSwitches);
  if (!command.refused.empty() || command.help || command.version || command.dryRun ||
      !command.open) {
    return std::nullopt;
  }
  return DroppedFiles(command.fileArgs);
}

int ExitStatusOf(const BatchOutcome& outcome) {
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
  return outcome.failed ? kExitFailed : kExitProcessed;
}

}  // namespace quorvel
