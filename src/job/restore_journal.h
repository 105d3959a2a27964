// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "job/journal_format.h"
#include "job/staged_file.h"
#include "job/undo_record.h"
#include "platform/posix_file.h"

namespace quorvel {

// Where the undo of an edit stands (docs/undo.md).
enum class RestoreStage : uint32_t {
  kStarted = 1,    // nothing is written yet
  kStep = 2,       // at step `step` of the audio: every step before it is written; its copy, when
                   // it has one, is what the step writes
  kFinishing = 3,  // the audio is back: the saved bytes and the size remain
  kDone = 4,       // the file is as it was: the record and the journal remain to be removed
};

// The journal's fixed part, at its start.
struct RestoreHead {
  std::array<char, 8> magic;
  JournalIdentity identity;  // of the file being given back
  uint64_t recordChecksum;   // the head checksum of the undo record it gives back
  uint32_t slotBytes;
  uint32_t syncing;
  uint64_t checksum;  // of this struct with the field at 0
};
static_assert(sizeof(RestoreHead) == 80);

// A progress record, in one of two slots that take turns (record n in slot n mod 2); the newest
// valid one counts.
struct RestoreRecord {
  std::array<char, 8> magic;
  uint64_t sequence;
  int64_t step;
  uint32_t stage;
  uint32_t copyBytes;  // stored after the record
  uint64_t witness;    // kFinishing: of the end of the audio as given back
  uint64_t checksum;   // of this record with the field at 0, chained onto the copy's
};
static_assert(sizeof(RestoreRecord) == 48);

struct RestorePoint {
  RestoreStage stage = RestoreStage::kStarted;
  int64_t step = 0;
  uint64_t witness = 0;
  std::vector<unsigned char> copy;
};

// The journal of one undo, in the state folder beside the journals of edits (JournalDirectory(),
// where a run looks for them before each file anyway), under the name of the record it gives
// back with ".restore" after it: made (whole, mode 0600, locked) before the undo's first write, a
// record before each step, removed once the file is as it was. With `syncing` each record is on the
// disk before the write it describes.
class RestoreJournal {
 public:
  RestoreJournal(const RestoreJournal&) = delete;
  RestoreJournal& operator=(const RestoreJournal&) = delete;

  // Writes the journal of the undo of the record `recordName`; its steps' copies take at most
  // `maxCopyBytes`. Raises IoError (EEXIST when that record's undo has a journal already).
  static std::unique_ptr<RestoreJournal> Begin(const std::string& recordName,
                                               const UndoRecord& record, bool syncing,
                                               int64_t maxCopyBytes);

  struct Loaded {
    std::unique_ptr<RestoreJournal> journal;
    RestorePoint point;
    std::string refusal;  // empty when it can be used
    bool busy = false;    // the undo that writes it is still running
  };
  // Opens a journal at a start (taking its lock) and reads where its undo stands.
  static Loaded Load(const std::string& journalPath);

  void Write(RestoreStage stage, int64_t step, std::span<const unsigned char> copy = {},
             uint64_t witness = 0);
  // Removes the journal; with syncing the removal is on the disk when it returns.
  void Remove();
  void Release() noexcept { staged_.Discard(); }

  const RestoreHead& Head() const { return head_; }
  bool Syncing() const { return head_.syncing != 0; }
  // The record it gives back, and its own path.
  const std::string& RecordName() const { return recordName_; }
  std::string Path() const;

 private:
  RestoreJournal() = default;
  int64_t SlotAt(int slot) const;

  StagedFile staged_;
  RestoreHead head_{};
  std::string recordName_;
  uint64_t sequence_ = 0;
};

// The journal's name for the record's undo, and the record's name back from it (empty when it is
// no such name).
std::string RestoreJournalNameOf(const std::string& recordName);
std::string RecordNameOfRestoreJournal(const std::string& journalName);
// The record's name from the path of its undo's journal (empty when it is no such journal's).
std::string RecordNameOfRestoreJournalAt(const std::string& journalPath);

}  // namespace quorvel
