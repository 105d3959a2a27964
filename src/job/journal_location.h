// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <string>

namespace quorvel {

// The folder that holds the journals of interrupted edits: $XDG_STATE_HOME/quorvel, or
// ~/.local/state/quorvel when the variable is unset, empty or not an absolute path.
std::string JournalDirectory();
// The same, created (mode 0700) when missing; raises IoError when that fails.
std::string MakeJournalDirectory();

// The journal of the file at `absolutePath` with this device and inode number, and the name it
// is written under before it is complete. Journals of one inode share the prefix
// JournalPrefixFor (a file moved, or an inode number given to a new file).
std::string JournalPathFor(dev_t device, ino_t inode, const std::string& absolutePath);
std::string JournalPrefixFor(dev_t device, ino_t inode);
std::string UnfinishedJournalPath(const std::string& journalPath);

inline constexpr const char* kJournalSuffix = ".journal";
inline constexpr const char* kUnfinishedSuffix = ".journal.new";

}  // namespace quorvel
