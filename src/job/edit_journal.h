// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/rewrite_journal.h"
#include "engine/wav_file.h"
#include "job/edit_plan.h"
#include "platform/posix_file.h"

namespace quorvel {

// The journal's fixed part, as it lies at its start (followed by the file's path).
struct JournalHead {
  std::array<char, 8> magic;
  uint32_t headBytes;   // this struct and the path
  uint32_t stateBytes;  // sizeof(WavFile::EditState), so that another build's journal is refused
  uint64_t device;
  uint64_t inode;
  int64_t originalSize;
  int64_t paddedSize;  // the largest the file gets before any truncation
  int64_t finalSize;   // the size of the finished file
  int64_t journalBytes;
  WavFile::EditState state;  // after the cuts, before the padding
  int32_t padFrames;
  int32_t passBlockFrames;
  uint32_t slotBytes;
  uint32_t pathBytes;
  uint8_t rewrite;
  uint8_t scale;
  uint8_t truncate;
  uint8_t syncing;
  std::array<unsigned char, 36> oldHead;  // the file's first bytes before the edit
  uint64_t checksum;                      // of this struct with the field at 0, then the path
};

enum class EditStage : uint32_t {
  kStarted = 1,    // nothing is known to be done: pad, pass, truncate, commit
  kBlock = 2,      // the pass is at `block`: every block before it is written
  kFinishing = 3,  // the pass is done: truncate and commit
};

// A progress record, in one of two slots that take turns; the newest valid one counts.
struct JournalRecord {
  std::array<char, 8> magic;
  uint64_t sequence;
  int64_t block;
  uint32_t stage;
  uint32_t copyBytes;       // original bytes of the block's source, stored after the record
  uint64_t sourceChecksum;  // of the whole block's source as it was before the pass
  uint64_t checksum;        // of this record with the field at 0, chained onto the copy's
};

// Where an interrupted edit goes on from.
struct ResumePoint {
  EditStage stage = EditStage::kStarted;
  int64_t block = 0;
  uint64_t sourceChecksum = 0;
  std::vector<unsigned char> copy;
};

// The journal of one edit in place: made before the first byte of the file is written, kept up
// to date by the pass, removed once the header is committed. It lives in JournalDirectory(),
// named after the file's device and inode, mode 0600, locked while an edit holds it. With
// `syncing` it is forced to the disk before the audio it protects is overwritten, and the audio
// before it moves on.
class EditJournal : public RewriteJournal {
 public:
  EditJournal(const EditJournal&) = delete;
  EditJournal& operator=(const EditJournal&) = delete;
  ~EditJournal() override = default;

  // Writes the journal for the edit of `path`, open in `wav` with its cuts made. Raises IoError
  // (nothing in the file is written then); EEXIST when the file has a pending journal.
  static std::unique_ptr<EditJournal> Begin(const std::string& path, WavFile& wav,
                                            const EditPlan& plan, bool syncing);

  // Why a journal can't be used; empty when it can.
  struct Loaded {
    std::unique_ptr<EditJournal> journal;
    ResumePoint resume;
    std::string refusal;
    std::string filePath;  // the edited file's, once the journal's head could be read
    bool busy = false;     // another edit holds it
  };
  // Opens a journal for recovery and reads where its edit stands; nothing is written.
  static Loaded Load(const std::string& journalPath);

  // Checks the file against the journal before anything is written: the same device and
  // inode, a size and first bytes the edit can have left, and at a block of the pass the source
  // bytes it read. Returns why it does not match; empty when it does.
  std::string CheckFile(const ResumePoint& point);
  // The same checks against the file at another path.
  std::string CheckFileAt(const std::string& path, const ResumePoint& point);
  // Whether `info` is of the file the journal was written for: the same device and inode.
  bool IsEditedFile(const struct stat& info) const;

  void BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                        size_t overlapBytes) override;
  void AfterBlockWrite(int64_t block) override;
  // The padding is written (synced before the pass reads it).
  void AfterPadding();
  // The pass is done: from here on only the truncation and the commit remain.
  void Finishing();
  // The header is committed: forces the file to the disk when syncing, then removes the journal.
  void Complete();

  // Closes the journal's descriptors (and so its lock) without removing it.
  void Release() noexcept {
    journal_.CloseQuietly();
    file_.CloseQuietly();
  }

  const JournalHead& Head() const { return head_; }
  const std::string& FilePath() const { return filePath_; }
  const std::string& JournalPath() const { return journalPath_; }
  // The state the file is to be resumed in at that point of the edit.
  WavFile::EditState StateAt(const ResumePoint& point) const;

 private:
  EditJournal() = default;
  void WriteRecord(EditStage stage, int64_t block, std::span<const unsigned char> copy,
                   uint64_t copyChecksum, uint64_t sourceChecksum);
  // A record without a copy: the start, or the end of the pass.
  void WriteMarker(EditStage stage);
  void SyncFile();

  PosixFile journal_;
  PosixFile file_;  // the edited file, read-only: its bytes are checked, its data synced
  JournalHead head_{};
  std::string filePath_;
  std::string journalPath_;
  uint64_t sequence_ = 0;
};

// Runs the edit from `from` to the end: padding, rewrite pass, truncation, commit, journal
// removed. `wav` is open in the state of that point. The same steps for a new edit and for one
// that an interruption left half done. `beforeCommit`, when given, runs once the pass is done,
// before the truncation and the commit.
void CarryOutEdit(WavFile& wav, EditJournal& journal, const ResumePoint& from,
                  const std::function<void()>& beforeCommit = {});

// The path with every link and "." or ".." resolved; raises IoError when it can't be.
std::string AbsolutePath(const std::string& path);

// Removes a journal that never got its name (its edit had not written anything yet) unless
// another edit still holds it; true when it is gone.
bool RemoveUnfinishedJournal(const std::string& path);

// The block of the rewrite pass for a compaction by `shiftBytes`: a block that is no longer
// than the shift never overwrites its own source, so it needs no copy in the journal.
int32_t PassBlockFramesFor(int64_t shiftBytes, bool syncing);
// Tests make blocks small so that small files have many of them (0: the normal sizes).
void SetPassBlockLimitForTesting(int32_t maxFrames);

}  // namespace quorvel
