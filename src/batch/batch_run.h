#pragma once

#include <string>
#include <vector>

#include "job/job_host.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace quorvel {

// How a batch run ended.
struct BatchOutcome {
  enum class Kind {
    kUsageError,  // bad switch or not exactly one pattern: HelpText is to be shown, nothing ran
    kNoFilesMatching,  // logged; the program stays open
    kProcessed,        // every match went through the job
  };
  Kind result = Kind::kUsageError;
  std::string helpText;   // for UsageError: the error line, an empty line and the switch list
  bool stayOpen = false;  // -x was given (set once the command line has passed its checks)
};

// The batch run on the command-line words (argv after the program name): parses them, overwrites
// the five batch settings of `live`, logs the batch entry and processes every match of the
// pattern with `job`, yielding after each file. An I/O error ends the run and travels on
// (the remaining matches are not touched).
BatchOutcome RunBatch(const std::vector<std::string>& words, TrimJob& job, JobHost& host,
                      TrimSettings& live);

// The help box's text for an error line (the line, "\n\n", then the switch list).
std::string CommandLineHelpText(const std::string& line);

}  // namespace quorvel
