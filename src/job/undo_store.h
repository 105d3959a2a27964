// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "job/undo_record.h"
#include "platform/file_identity.h"
#include "settings/trim_settings.h"

namespace quorvel {

// The folder of the undo records: "undo" in the state folder (JournalDirectory()), private as
// the state folder is.
std::string UndoDirectory();
inline constexpr const char* kUndoFolderLabel = "the undo folder";
inline constexpr const char* kUndoSuffix = ".undo";
// A record's restore journal, in the state folder, is named after it: NAME.restore.
inline constexpr const char* kRestoreSuffix = ".restore";
// A record or journal written under a name of its own on a file system that can't make a file
// without a name: NAME.PID.new.
inline constexpr const char* kUnfinishedUndoSuffix = ".new";

// A run of edits that the user may take back together ("Undo last run"): one batch, or one
// start of work in the window. Its id orders the runs by age.
struct UndoRun {
  uint64_t id = 0;
  static UndoRun Next();  // a new run, younger than every earlier one of this clock
};

// The store's space that `settings` allow (UndoSpace, in megabytes).
int64_t UndoSpaceBytes(const TrimSettings& settings);

// One record in the folder, as its name tells it: the run, the edit's place in it, the file's
// inode; and the space it takes.
struct UndoEntry {
  std::string name;
  uint64_t run = 0;
  uint64_t sequence = 0;
  uint64_t inode = 0;
  int64_t space = 0;  // the disk space it takes (its holes take none)
};

std::string UndoRecordName(uint64_t run, uint64_t sequence, uint64_t inode);
// The names in the folder, in byte order ("." and ".." left out; none when it can't be read).
std::vector<std::string> FolderNames(const std::string& folder);
std::optional<UndoEntry> ParseUndoRecordName(const std::string& name);

// What one Quorvel keeps of its edits, in UndoDirectory(), within `limitBytes` (the UndoSpace
// setting): when a new record does not fit, the records of the oldest runs go first, never those
// of the run the record belongs to. The space in use is counted once, when the store is first
// used, and kept up to date by this process; it is counted again when a record does not fit, so
// that what other Quorvels removed meanwhile is seen. Safe for the workers of a parallel batch.
class UndoStore {
 public:
  explicit UndoStore(int64_t limitBytes) : limit_(limitBytes) {}
  UndoStore(const UndoStore&) = delete;
  UndoStore& operator=(const UndoStore&) = delete;

  int64_t Limit() const { return limit_; }
  bool Enabled() const { return limit_ > 0; }
  // Creates the folder (and the state folder) where missing, once for this store; raises IoError
  // naming the folder when it can't be made or trusted.
  std::string MakeFolder();

  // Makes room for a record of `bytes` of run `run`: removes the records of older runs, oldest
  // first, until it fits. Empty when it does (the space is then reserved: see Added and
  // Unreserve); else why not.
  std::string Reserve(int64_t bytes, uint64_t run);
  // A reserved record is not kept after all.
  void Unreserve(int64_t bytes);
  // A reserved record of `bytes` was named `name` (it may differ from what was reserved).
  void Added(int64_t reserved, int64_t bytes);

  // Every record, oldest first (by run, then by its place in the run); leftovers of records
  // that were never completed by a Quorvel that is gone are removed on the way.
  std::vector<UndoEntry> Entries();
  // A number for the next record, so that the records of one run keep their order.
  uint64_t NextSequence() { return sequence_++; }

  // Removes a record; false when it was already gone. Raises IoError when it can't be removed.
  bool Remove(const std::string& name);

 private:
  int64_t CountUsed();

  std::mutex mutex_;
  int64_t limit_;
  int64_t used_ = 0;  // by the records, and the reserved ones
  bool counted_ = false;
  bool folderMade_ = false;
  std::atomic<uint64_t> sequence_ = 0;
};

// A record opened for reading, found by its file's identity or by its name.
struct OpenedUndoRecord {
  std::string name;
  UndoRecord record;
  PosixFile file;
};

// The latest record of the file with `identity` (the same inode and the same file, as
// MatchIdentity tells it), opened; null when the store keeps none. Records that can't be read
// are passed over.
std::unique_ptr<OpenedUndoRecord> LatestUndoRecordOf(const FileIdentity& identity);
// The record `name`, opened; null, with the reason, when it is gone or can't be read.
std::unique_ptr<OpenedUndoRecord> OpenUndoRecord(const std::string& name, std::string& refusal);

struct ListedUndoRecord {
  std::string name;
  UndoRecord record;
  int64_t space = 0;  // the disk space it takes
};
// Every record that can be read, oldest first (what `--undo-list` lists).
std::vector<ListedUndoRecord> ReadableUndoRecords();

}  // namespace quorvel
