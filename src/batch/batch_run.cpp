#include "batch/batch_run.h"

#include "batch/command_line_parser.h"
#include "platform/file_search.h"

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

BatchOutcome UsageError(const std::string& line) {
  BatchOutcome outcome;
  outcome.result = BatchOutcome::Kind::kUsageError;
  outcome.helpText = CommandLineHelpText(line);
  return outcome;
}

}  // namespace

BatchOutcome RunBatch(const std::vector<std::string>& words, TrimJob& job, JobHost& host,
                      TrimSettings& live) {
  const CommandLine command = ParseCommandLine(words, kBatchSwitches);
  if (command.refused != 0) {
    return UsageError("****** Quorvel batch error: Unknown parameter \"" +
                      std::string(1, command.refused) + "\"");
  }
  if (command.fileArgCount != 1) {
    return UsageError("****** Quorvel batch error: invalid number of parameters.");
  }
  const std::string& pattern = command.fileArgs.front();
  host.LogFileEntry("Batch processing " + pattern);
  ApplySwitches(command.switchesSeen, live);
  host.LogDetail(OptionsLine(live));

  BatchOutcome outcome;
  outcome.stayOpen = command.switchesSeen.Contains('x');
  const std::vector<std::string> matches = FindMatchingFiles(pattern);
  if (matches.empty()) {
    host.LogFileEntry("No files matching - batch processing aborted.");
    outcome.result = BatchOutcome::Kind::kNoFilesMatching;
    return outcome;
  }
  // Each match is processed where the search found it, not looked up again by its bare name.
  for (const std::string& path : matches) {
    job.ProcessFile(path, live);
    host.Yield();
  }
  host.SetProgressPos(0);
  outcome.result = BatchOutcome::Kind::kProcessed;
  return outcome;
}

std::string CommandLineHelpText(const std::string& line) {
  std::string text = line;
  if (!line.empty()) text += "\n\n";
  text +=
      "Command line options:\n"
      "-b\tNo trimming at the file beginning.\n"
      "-B\tTrimming at the file beginning (default).\n\n"
      "-e\tNo trimming at the file end.\n"
      "-E\tTrimming at the file end (default).\n\n"
      "-c\tDon't compact the file (default).\n"
      "-C\tCompact the file.\n\n"
      "-t\tDon't truncate the file.\n"
      "-T\tTruncate the file (default).\n\n"
      "-n\tDon't normalize the file (default).\n"
      "-N\tNormalize the file.\n\n"
      "-x\tDon't exit after batch processing.\n"
      "-X\tExit after batch processing (default).\n\n"
      "Example of valid command line: \"quorvel -N -C *.wav\"";
  return text;
}

}  // namespace quorvel
