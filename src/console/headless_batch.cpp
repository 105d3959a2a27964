#include "console/headless_batch.h"

#include <exception>

#include "batch/batch_run.h"
#include "console/console_host.h"
#include "job/trim_job.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

int ExitStatusOf(const BatchOutcome& outcome, std::FILE* err) {
  switch (outcome.result) {
    case BatchOutcome::Kind::kUsageError:
      std::fprintf(err, "%s\n", outcome.helpText.c_str());
      return kExitUsage;
    case BatchOutcome::Kind::kNoFilesMatching:
      return kExitFailed;
    case BatchOutcome::Kind::kProcessed:
      break;
  }
  return kExitProcessed;
}

}  // namespace

int RunHeadlessBatch(const std::vector<std::string>& words, std::FILE* out, std::FILE* err,
                     bool showProgress) {
  ConsoleHost host(out, err, showProgress);
  TrimJob job(host);
  int status = kExitFailed;
  try {
    TrimSettings settings = LoadSettingsFile();
    const BatchOutcome outcome = RunBatch(words, job, host, settings);
    host.Finish();
    status = ExitStatusOf(outcome, err);
  } catch (const std::exception& error) {
    // An I/O error ends the batch at that file; the files after it are not touched.
    host.Finish();
    std::fprintf(err, "quorvel: %s\n", error.what());
    return kExitFailed;
  }
  // A log that could not be written is a failure of the run, even when every file went well.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "quorvel: the log could not be written to the standard output\n");
    if (status == kExitProcessed) status = kExitFailed;
  }
  return status;
}

std::string NothingToDoText() {
  return "quorvel: no display found (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set), so "
         "no window can be opened.\n"
         "Without a window, give the switches and one quoted file name pattern, for example:\n"
         "  quorvel -N -C '*.wav'\n\n" +
         CommandLineHelpText("");
}

}  // namespace quorvel
