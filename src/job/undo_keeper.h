// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/rewrite_journal.h"
#include "engine/sample_format.h"
#include "engine/wav_file.h"
#include "job/edit_journal.h"
#include "job/staged_file.h"
#include "job/trim_plan.h"
#include "job/undo_record.h"
#include "job/undo_store.h"
#include "platform/file_identity.h"
#include "platform/posix_file.h"

namespace quorvel {

// What an edit does to a file, as far as its undo needs it: where the audio it keeps lies before
// and after the edit, and what the rewrite pass does to it.
struct UndoEditShape {
  int64_t originalSize = 0;
  int64_t audioAt = 0;  // the audio the edit keeps, in the file as it is
  int64_t audioBytes = 0;
  int64_t editedAudioAt = 0;  // where the edit puts it
  SampleFormat format;
  bool rewrite = false;
  bool scale = false;
  int64_t gain = 0;             // the integer gain of a scaling
  int32_t passBlockFrames = 0;  // as the plan gives it  // The kept audio's first and last bytes
                                // that the edit fades (after the pass).
  int64_t fadeInBytes = 0;
  int64_t fadeOutBytes = 0;
};

// The shape of the edit `edit` of the file of `fileSize` bytes open in `wav`, whose audio keeps
// `keptFrames` frames from `startCut` frames after the data start as `wav` has it.
UndoEditShape ShapeOfEdit(const WavFile& wav, const EditPlan& edit, int64_t startCut,
                          int64_t keptFrames, int64_t fileSize);
// The same for the edit that `plan` makes of the file as its analysis left it (before the cuts).
UndoEditShape ShapeOfEdit(const WavFile& wav, const TrimPlan& plan, int64_t fileSize);

// How the undo of an edit of that shape gives the audio back: a scaling by a gain of at least
// unity is undone by its inverse; any other scaling (a lower level, floats) keeps the original
// samples.
UndoAudio UndoAudioOf(const UndoEditShape& shape);

// Frames of the blocks in which the undo checks and gives back the audio: the pass's own, halved
// while longer than kUndoBlockBytes, so that every block of the pass holds whole ones.
int32_t UndoBlockFrames(int32_t passBlockFrames, int32_t bytesPerFrame);

// Keeps what an edit takes to give its file back byte for byte, in an undo record of the store:
// begun before the edit's first write, completed once its header is committed. Until then the
// record has no name, so an edit that stops leaves none behind.
class UndoKeeper {
 public:
  UndoKeeper(const UndoKeeper&) = delete;
  UndoKeeper& operator=(const UndoKeeper&) = delete;
  ~UndoKeeper();

  // The keeper, or why the edit can't be undone (it is made all the same).
  struct Begun {
    std::unique_ptr<UndoKeeper> keeper;
    std::string unavailable;
  };
  // Makes room in the store and writes what the edit of `shape` overwrites or drops: the bytes
  // before the audio, those after it, and for a scaling that can't be undone by its inverse the
  // original samples (a reflink where the file system offers one, else a copy). The file at
  // `path` must be the one with `identity` (the claimed one). `summary` says what the edit does.
  static Begun Begin(UndoStore& store, const std::string& path, const FileIdentity& identity,
                     const UndoEditShape& shape, UndoRun run, const std::string& summary,
                     bool syncing);
  // The same with the file already open (the job's claim): `file` is read until Complete.
  static Begun Begin(UndoStore& store, PosixFile& file, const std::string& path,
                     const FileIdentity& identity, const UndoEditShape& shape, UndoRun run,
                     const std::string& summary, bool syncing);

  // Told about the rewrite pass's blocks: the checksums of what it reads (for kept samples) and
  // writes, so that the completion need not read the audio again.
  RewriteJournal& PassObserver() { return observer_; }
  // The edit's journal, whose source checksum of each block the record takes where it can, in
  // place of hashing the written block again (see UndoDigest).
  void WatchJournal(const EditJournal& journal);

  // Once the edit is committed: the checksums of what it wrote, then the record's name. Empty
  // when the edit can be undone; else why not (the record is dropped).
  std::string Complete();

  const UndoRecord& Record() const { return record_; }
  // The record's name in the store, once completed.
  const std::string& Name() const { return name_; }

 private:
  class Observer : public RewriteJournal {
   public:
    explicit Observer(UndoKeeper& keeper) : keeper_(keeper) {}
    void BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                          size_t overlapBytes) override;
    void BlockReady(int64_t block, std::span<const unsigned char> written) override;
    void AfterBlockWrite(int64_t) override {}

   private:
    UndoKeeper& keeper_;
  };

  UndoKeeper(UndoStore& store, PosixFile& file) : store_(store), observer_(*this), file_(file) {}
  void SaveBytes();
  void KeepSamples();
  void TakeChecksums(int64_t passBlock, std::span<const unsigned char> bytes,
                     std::vector<uint64_t>& sums, std::vector<char>& known);
  // The record's blocks in pass block `passBlock`: {first, end}.
  std::pair<int64_t, int64_t> BlocksOfPassBlock(int64_t passBlock) const;
  void ChecksumsNotSeen();
  void NameRecord();

  UndoStore& store_;
  Observer observer_;
  UndoRecord record_;
  PosixFile& file_;                     // the edited file, read from
  std::unique_ptr<PosixFile> ownFile_;  // ... when the keeper opened it
  StagedFile staged_;
  std::string name_;
  int64_t reserved_ = 0;
  int32_t passBlockFrames_ = 0;
  bool syncing_ = false;
  const EditJournal* journal_ = nullptr;
  std::vector<char> editedKnown_;
  std::vector<char> originalKnown_;
};

}  // namespace quorvel
