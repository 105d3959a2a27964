// SPDX-License-Identifier: MIT
#include "console/recover_command.h"

#include "batch/exit_status.h"
#include "console/console_host.h"
#include "job/recovery.h"

namespace quorvel {

std::optional<int> RunRecoverCommand(const std::vector<std::string>& words, std::FILE* out,
                                     std::FILE* err) {
  if (words.empty() || words.front() != "--recover") return std::nullopt;
  if (words.size() != 3) {
    std::fputs(
        "quorvel: --recover takes a journal and the file it is for: quorvel --recover "
        "JOURNAL FILE\n",
        err);
    return kExitUsage;
  }
  // The one line on `err` is the command's own.
  ConsoleHost host(out, nullptr, ProgressBar::kHidden);
  const RecoveryResult result = RecoverJournalInto(words[1], words[2], host);
  host.Finish();
  if (result == RecoveryResult::kCompleted) return kExitProcessed;
  std::fprintf(err, "quorvel: %s: Not recovered!\n", words[2].c_str());
  return kExitFailed;
}

}  // namespace quorvel
