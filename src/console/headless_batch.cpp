// SPDX-License-Identifier: MIT
#include "console/headless_batch.h"

#include <exception>

#include "batch/batch_run.h"
#include "batch/help_text.h"
#include "batch/log_echo.h"
#include "console/console_host.h"
#include "console/stop_signals.h"
#include "console/undo_command.h"
#include "job/recovery.h"
#include "job/trim_job.h"
#include "platform/io_error.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

// Runs one command line without a window and turns its result into an exit status. Unfinished
// edits of an earlier run are recovered first, then the settings are loaded, and then either the
// undo or the batch runs, reporting through one ConsoleHost. The host is finished before the help
// or usage text and the closing messages are printed, so that no progress bar is left in their
// way.
void ShowOutcome(const BatchOutcome& outcome, std::FILE* out, std::FILE* err) {
  if (outcome.result == BatchOutcome::Kind::kUsageError) {
    std::fprintf(err, "%s\n", outcome.helpText.c_str());
  } else if (outcome.result == BatchOutcome::Kind::kInformation) {
    std::fputs(outcome.helpText.c_str(), out);
  }
}

}  // namespace

int RunHeadlessBatch(const CommandLine& command, std::FILE* out, std::FILE* err,
                     ProgressBar progress) {
  ConsoleHost host(out, err, progress,
                   AsksForJson(command) ? ConsoleHost::Form::kJson : ConsoleHost::Form::kLog);
  // The job works through the host, so the host is declared first and outlives it.
  TrimJob job(host);
  int status = kExitFailed;
  // Comes before any work on files, so that a stop signal during the recovery is noted as well.
  InstallStopSignals();
  try {
    // Edits that an earlier run could not finish come first.
    if (MayProcessFiles(command, FrontEnd::kConsole))
      RecoverInterruptedEdits(host, !AsksForPreview(command));
    TrimSettings settings = LoadSettingsFile();
    if (AsksForUndo(command)) {
      status = RunUndoCommand(command, host, settings, out, err);
      const int signal = StopSignalReceived();
      // A signal takes precedence over the undo's own status, by the shell's convention: SIGINT,
      // number 2, gives 130.
      return signal != 0 ? 128 + signal : StatusAfterLog(out, err, status);
    }
    const BatchOutcome outcome = RunBatch(command, job, host, settings, command.jobs);
    status = ExitStatusOf(outcome, host.Verdict());
    const int signal = StopSignalReceived();
    // Set before EndRun, so that the JSON summary carries the same status the process returns.
    if (signal != 0) status = 128 + signal;
    // A command line that runs nothing reports nothing: standard output gets the help or the
    // version, or nothing at all.
    if (outcome.result == BatchOutcome::Kind::kInformation ||
        outcome.result == BatchOutcome::Kind::kUsageError) {
      host.Finish();
    } else {
      host.EndRun(status);
    }
    ShowOutcome(outcome, out, err);
    if (signal != 0) {
      std::fprintf(err, "quorvel: stopped by %s: %zu %s not processed\n", StopSignalName(signal),
                   outcome.notProcessed, outcome.notProcessed == 1 ? "file" : "files");
      // Returns without StatusAfterLog, so the signal's status stands.
      return status;
    }
  } catch (const IoError&) {
    // The batch has said which file it was; the files after it are not touched.
    host.EndRun(kExitFailed);
    return kExitFailed;
  } catch (const std::exception& error) {
    // Ending the run first clears the bar and writes the pending entry, so the message below
    // starts on a row of its own.
    host.EndRun(kExitFailed);
    std::fprintf(err, "quorvel: %s\n", error.what());
    return kExitFailed;
  }
  return StatusAfterLog(out, err, status);
}

std::string NothingToDoText() {
  return "quorvel: no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set), so "
         "no window can be opened.\n"
         "Without a window, give the switches and the files or patterns, for example:\n"
         "  quorvel -N -C *.wav\n\n" +
         FullHelpText();
}

}  // namespace quorvel
