// SPDX-License-Identifier: MIT
// The entry point that the quorvel executable looks up when it opens the window front end.

#include <cstdio>
#include <exception>

#include "gui/start_up.h"

// The program and the module are built together, so the command line crosses as the program
// read it.
extern "C" __attribute__((visibility("default"))) int QuorvelGuiMain(
    int argc, char** argv, const quorvel::CommandLine* command) {
  try {
    return quorvel::RunWindowedProgram(argc, argv, *command);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel: %s\n", error.what());
    return 1;
  }
}
