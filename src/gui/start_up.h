// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "batch/command_line_parser.h"

namespace quorvel {

class EarlyRun;
class MainWindow;
class OptionsDialog;

// The two windows that live for the whole run.
struct StartUpWindows {
  std::unique_ptr<MainWindow> mainWindow;
  OptionsDialog* optionsDialog = nullptr;  // owned by MainWindow
};

// Creates the windows in their order: the main window first, with the settings of the settings
// file, then the Options dialog, hidden, which edits them. Needs the application object. Nothing is
// shown yet. With `early` the main window takes that run, and its settings, which it read from the
// settings file.
StartUpWindows CreateMainWindows(CommandLine command, std::FILE* logEcho = stdout,
                                 EarlyRun* early = nullptr);

// The windowed program: the command line's work begun at once, then the application object, the
// windows, the event loop until the main window closes. The command line is the program's own, so
// the toolkit sees only argv[0].
int RunWindowedProgram(int argc, char** argv, const CommandLine& command);

}  // namespace quorvel
