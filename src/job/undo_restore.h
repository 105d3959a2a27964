// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/file_claim.h"
#include "job/undo_record.h"
#include "job/undo_store.h"

namespace quorvel {

enum class RestoreOutcome {
  kRestored,     // the file is as it was before its edit
  kRecovered,    // an undo of it that an interruption stopped was finished instead
  kNothingKept,  // the store keeps no edit of it
  kRefused,      // it is not as its edit left it, or the record can't be used: nothing written
  kBusy,         // another Quorvel is cleaning or undoing it
  kFailed,       // an I/O error stopped it; an undo that had begun is finished at the next start
  kUnchanged,    // the run being undone did not change it: nothing to undo, nothing looked at
};

struct RestoreResult {
  RestoreOutcome outcome = RestoreOutcome::kNothingKept;
  std::string reason;  // why, for kNothingKept, kRefused, kBusy and kFailed
  std::string path;    // the file's
  UndoRecord record;   // the record it gave back (or would have), once one was found
};

// Gives the file at `path` back as it was before its latest edit that the store keeps, under a
// journal of its own (RestoreJournal): refused, with nothing written, when the file is not byte
// for byte as that edit left it (its identity, its size, every byte the edit wrote) or the record
// is damaged. The record is used up: an older edit of the file is the next one to undo. An undo
// of the file that an interruption left is finished first, and is the result.
// With `syncing` ("safe against power loss") every step is on the disk before the next.
// With `ofRun`, only an edit of that run is undone: when the file's latest edit is a later run's,
// the undo is refused (the file was edited again since), and when it is an earlier run's (the
// store no longer keeps that run's edit), nothing is kept to be undone; nothing is written.
RestoreResult UndoLatestEdit(const std::string& path, UndoStore& store, bool syncing,
                             std::optional<uint64_t> ofRun = std::nullopt);

// Finishes the undo that the journal at `journalPath` records (at a start, before anything
// else): checks the file at the record's path (or the claimed one, `held`), then goes on from
// where the journal stands. A journal whose undo had not written anything and whose file no
// longer fits is removed; one that is damaged, or whose file does not fit after the undo began,
// is kept, and nothing is written.
RestoreResult RecoverRestore(const std::string& journalPath, UndoStore& store,
                             FileClaim* held = nullptr);

// Why a journal's undo is not for the claimed file: it is another file of that inode number.
inline constexpr const char* kOtherFileReason = "the file was moved or replaced";

// The journals of undos that an interruption stopped, oldest record first.
std::vector<std::string> PendingRestoreJournals();
// Those of them whose record is of the claimed file's inode number (a file on another disk may
// have it too: RecoverRestoreOf tells).
std::vector<std::string> PendingRestoreJournalsOf(const FileClaim& claim);
// RecoverRestore of the claimed file; none when the journal is another file's of that inode
// number, which is left to it.
std::optional<RestoreResult> RecoverRestoreOf(const std::string& journalPath, UndoStore& store,
                                              FileClaim& claim);

}  // namespace quorvel
