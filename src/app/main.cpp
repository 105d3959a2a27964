// SPDX-License-Identifier: MIT
// Start-up: with a display, the window front end; without one, the batch on the console.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "console/console_host.h"
#include "console/headless_batch.h"
#include "console/recover_command.h"
#include "gui_module.h"

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool HaveDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> words =
      argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  // Finishing an interrupted edit on the user's word is a command of its own.
  if (const std::optional<int> status = quorvel::RunRecoverCommand(words, stdout, stderr)) {
    return *status;
  }
  // Read once; every front end takes it as it stands.
  const quorvel::CommandLine command = quorvel::ReadCommandLine(words);

  // The help, the version and the JSON report never open a window.
  if (HaveDisplay() && !quorvel::RunsWithoutWindow(command)) {
    std::string error;
    if (const std::optional<int> status = quorvel::RunGuiModule(argc, argv, command, error)) {
      return *status;
    }
    std::fprintf(stderr, "quorvel: cannot load the window front end: %s\n", error.c_str());
    if (!command.anyWords) return quorvel::kExitUsage;
  } else if (!command.anyWords) {
    std::fputs(quorvel::NothingToDoText().c_str(), stderr);
    return quorvel::kExitUsage;
  }
  return quorvel::RunHeadlessBatch(command, stdout, stderr,
                                   quorvel::StandardErrorIsTerminal()
                                       ? quorvel::ProgressBar::kShown
                                       : quorvel::ProgressBar::kHidden);
}
