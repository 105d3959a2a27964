// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class MainWindow;
class OptionsDialog;

// The two windows that live for the whole run.
struct StartUpWindows {
  std::unique_ptr<MainWindow> mainWindow;
  OptionsDialog* optionsDialog = nullptr;  // owned by MainWindow
};

// Creates the windows in their order: the main window first, with the settings of the settings
// file, then the Options dialog, hidden, which edits them. Needs the application object. Nothing is
// shown yet.
StartUpWindows CreateMainWindows(std::vector<std::string> words, std::FILE* logEcho = stdout);

// The windowed program: the application object, the windows, the event loop until the main
// window closes. argv[1..] are the command-line words; they are the program's own, so the
// toolkit does not see them.
int RunWindowedProgram(int argc, char** argv);

}  // namespace quorvel
