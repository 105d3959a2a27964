// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>

namespace quorvel {

// The folder that holds the journals of interrupted edits: $XDG_STATE_HOME/quorvel, or
// ~/.local/state/quorvel when the variable is unset, empty or not an absolute path.
std::string JournalDirectory();
// The same, created (mode 0700) when missing and made the user's alone; raises IoError naming
// the folder when it can't be made, or is not to be trusted (a symbolic link, a folder of
// another user, or one in a folder that others may change).
std::string MakeJournalDirectory();
// Whether the folder exists (false: there is nothing to recover); raises IoError as
// MakeJournalDirectory does when it is not to be trusted. Changes nothing.
bool JournalDirectoryExists();

// The name a journal has while it is written, on a file system that can't make a file without
// a name: the journal's own name with the process id of its maker.
std::string UnfinishedJournalPath(const std::string& journalPath, pid_t maker);

inline constexpr const char* kJournalSuffix = ".journal";
inline constexpr const char* kUnfinishedSuffix = ".journal.new";
inline constexpr const char* kJournalFolderLabel = "the journal folder";

}  // namespace quorvel
