// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Why an interrupted edit's journal is not applied to its file: what reading the journal, or
// checking the file against it, found. The recovery's words for each are recovery_text's.
enum class MismatchCode {
  kNone,  // the journal fits its file
  // The journal itself.
  kJournalCantOpen,      // errorText: the journal can't be opened
  kJournalNotOwn,        // not a regular file of this user
  kJournalDamaged,       // its head, its checksums or its records do not hold together
  kNewestRecordDamaged,  // its newest record is torn and its block no longer holds its source
  kOtherJournalFormat,   // written by a build with another journal format (the two formats)
  kJournalRenamed,       // its name is not the one of its file: a copied or renamed journal
  kJournalUnreadable,    // errorText: a read of it failed
  // The file it was written for.
  kFileGone,                // no file at its path
  kFileCantOpen,            // errorText: the file can't be opened
  kFileReplaced,            // another file: moved or replaced (another inode, generation or birth)
  kFileUnproven,            // its disk has another device number, and nothing shows it is the same
  kSizeChanged,             // a size the edit can't have left
  kHeaderChanged,           // bytes before the audio the edit can't have written
  kAudioChanged,            // audio the edit can't have left
  kRewrittenBlocksChanged,  // the blocks the pass had already written
  kAudioFinishedAlready,    // the watched block already scaled: the edit may have been finished
  kFadesChanged,            // the fades' bytes as neither the pass nor the fades leave them
  kCommitRegionsChanged,    // bytes the commit writes, as neither before it nor as it writes them
};

// The mismatch with the facts its words name.
struct JournalMismatch {
  MismatchCode code = MismatchCode::kNone;
  int errorCode = 0;        // kJournalCantOpen, kJournalUnreadable, kFileCantOpen: the I/O error
  std::string errorText{};  // ... and its text
  int journalFormat = 0;    // kOtherJournalFormat: the journal's format
  int readFormat = 0;       // ... and the one this build reads

  bool Found() const { return code != MismatchCode::kNone; }
  bool operator==(const JournalMismatch&) const = default;
};

}  // namespace quorvel
