// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_verdict.h"
#include "batch/command_line_parser.h"
#include "job/job_host.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace quorvel {

// How a batch run ended.
struct BatchOutcome {
  enum class Kind {
    kUsageError,       // a bad command line: helpText is to be shown, nothing ran
    kInformation,      // -h, --help or --version: helpText is to be printed, nothing ran
    kNoFilesMatching,  // logged; the program stays open
    kProcessed,        // every file went through the job
  };
  Kind result = Kind::kUsageError;
  std::string helpText;  // the help text of a usage error, or the information asked for
  bool stayOpen =
      false;  // -x or --open was given (set once the command line has passed its checks)
  size_t notProcessed = 0;  // files left alone because a stop was requested
};

// The program's command line (argv after the program name): the batch's switch letters, the long
// options and the file words. It is read once at the start, and every front end takes it. The
// file of --settings FILE is read here too; one that can't be read makes it a bad command line.
CommandLine ReadCommandLine(const std::vector<std::string>& words);

// The batch of the command line: overwrites the five batch settings of `live` and processes the
// files of every word with `job`, yielding after each file; the host writes the batch's entry from
// its start. With --open the files are processed as a drop would have them, with `live` as it is
// and without a batch entry (BatchStart::open). Either way the file of --settings replaces `live`
// first, and the setting options
// (--analog=-48, ...) are applied last, after the switches, in their order. A bad command line, the
// help and the version run nothing. The host is told the batch's start (with the settings applied
// and the words that named nothing) and end, and each file's result; an I/O error ends the run and
// travels on (the remaining files are not touched). Between files the host may replace `live` with
// settings confirmed meanwhile (they apply to the files started after that). With `workers` above
// 1 (0: as many as DefaultWorkerCount gives) the files are processed several at a time, each by a
// job of its own, and told in their order as one at a time; --open too.
BatchOutcome RunBatch(const CommandLine& command, TrimJob& job, JobHost& host, TrimSettings& live,
                      int workers = 1);

// Whether the command line asks for what never opens a window: the help or the version (-h,
// --help, --version), which are printed, a JSON report (--json), or an undo (--undo,
// --undo-list).
bool RunsWithoutWindow(const CommandLine& command);
// Whether it asks to give files back (--undo) or to list what can be (--undo-list).
bool AsksForUndo(const CommandLine& command);
// Whether it asks for the JSON report (--json) in place of the log.
bool AsksForJson(const CommandLine& command);
// Whether it asks for a preview (--dry-run): such a start writes nothing at all.
bool AsksForPreview(const CommandLine& command);
// Which front end a start runs.
enum class FrontEnd { kWindow, kConsole };

// Whether a start with it may process files, and so first finishes the edits that an earlier
// run left (a window without words may: files are dropped on it later). The help, the version
// and a bad command line touch nothing.
bool MayProcessFiles(const CommandLine& command, FrontEnd frontEnd);

// Whether the command line sets settings of its own (setting options, --settings FILE).
bool SetsSettings(const CommandLine& command);

// The files of an --open command line as a drop onto the window takes them; nothing when it is
// no such command line, or one that sets settings of its own (a window then runs it with
// RunBatch, which applies them).
std::optional<std::vector<std::string>> FilesToOpen(const CommandLine& command);

// The exit status of a batch that ends the program: that of its command line, or the verdict on
// what became of its files.
int ExitStatusOf(const BatchOutcome& outcome, const BatchVerdict& verdict);

}  // namespace quorvel
