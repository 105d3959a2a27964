// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

#include "batch/command_line_parser.h"
#include "console/console_host.h"
#include "settings/trim_settings.h"

namespace quorvel {

// `quorvel --undo FILE...`: gives each file back as it was before its latest edit that the undo
// store keeps, in an entry of its own ("song.wav - Undone."); `quorvel --undo-list`: lists what
// can be undone on `out`. `settings` are the saved ones (the setting options and --settings
// FILE apply on top: "safe against power loss" syncs the undo too). Lines for the files not
// given back go to `err`. Returns the exit status: 0 when every file was given back (and for the
// list), 1 when one was not, 2 for a bad command line.
int RunUndoCommand(const CommandLine& command, ConsoleHost& host, TrimSettings settings,
                   std::FILE* out, std::FILE* err);

}  // namespace quorvel
