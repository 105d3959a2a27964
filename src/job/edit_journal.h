// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/rewrite_journal.h"
#include "engine/wav_file.h"
#include "job/edit_plan.h"
#include "job/journal_format.h"
#include "job/journal_mismatch.h"
#include "job/pass_backup.h"
#include "job/peak_sector_hashes.h"
#include "job/sector_hashes.h"
#include "job/sector_table.h"
#include "platform/io_error.h"
#include "platform/posix_file.h"

namespace quorvel {

// The journal of one edit in place: made before the first byte of the file is written, kept up
// to date by the pass, removed once the header is committed. It lives in JournalDirectory(),
// named after the file's identity alone (JournalNameOf), so that every name of one file leads
// to the same journal; mode 0600; locked (flock) by the edit that writes it from before it has a
// name until it is removed. With `syncing` it is forced to the disk before the audio it protects
// is overwritten, and the audio before it moves on.
class EditJournal : public RewriteJournal {
 public:
  EditJournal(const EditJournal&) = delete;
  EditJournal& operator=(const EditJournal&) = delete;
  ~EditJournal() override = default;

  // Writes the journal for the edit of `path`, open in `wav` with its cuts made. Raises IoError
  // (nothing in the file is written then): one that names the journal folder when the folder
  // can't be used, EEXIST when the file has a pending journal.
  // `layout`, when given, is what the commit writes in place of the header (an edit that keeps
  // tags and markers); the journal keeps it for a commit made again after an interruption.
  // `peakHashes`, when given, hold the hashes of the audio's sectors as the peak pass read them:
  // a synced scaling in place whose gain can be undone takes its table from them.
  static std::unique_ptr<EditJournal> Begin(const std::string& path, WavFile& wav,
                                            const EditPlan& plan, bool syncing,
                                            const MetadataLayout* layout = nullptr,
                                            PeakSectorHashes* peakHashes = nullptr);

  // What Load made of a journal: opened for recovery, held by another edit, or refused.
  enum class LoadStatus { kLoaded, kBusy, kRefused };
  struct Loaded {
    LoadStatus status = LoadStatus::kRefused;
    std::unique_ptr<EditJournal> journal;  // kLoaded
    ResumePoint resume;
    JournalMismatch refusal;  // kRefused: why
    std::string filePath;     // the edited file's, once the journal's head could be read
    // kRefused because there is no journal at that path.
    bool Missing() const {
      return refusal.code == MismatchCode::kJournalCantOpen && refusal.errorCode == kIoFileNotFound;
    }
  };
  // Opens a journal for recovery (taking its lock) and reads where its edit stands; nothing is
  // written. A journal whose name is not the one its content gives is refused.
  static Loaded Load(const std::string& journalPath);

  void BeforeBlockWrite(int64_t block, std::span<const unsigned char> source,
                        size_t overlapBytes) override;
  void FillSource(int64_t block, std::span<unsigned char> source) override;
  void BlockReady(int64_t block, std::span<const unsigned char> written) override;
  void AfterBlockWrite(int64_t block) override;
  // Raises IoError when the block's sectors are no longer what the edit left (the file changed
  // after its check).
  bool ResolveBlock(int64_t block, std::span<unsigned char> bytes) override;
  // The padding is written (synced before the pass reads it).
  void AfterPadding();
  // The pass is done and the fades are to be written: the record that says so.
  void BeforeFades();
  // Writes the fades into the file open in `wav` (synced when syncing).
  void WriteFades(WavFile& wav);
  // The pass (and the fades) are done: from here on only the truncation and the commit remain.
  void Finishing();
  // The header is committed: forces the file to the disk when syncing, then removes the journal
  // and (when syncing) makes the removal durable.
  void Complete();
  // Whether Complete removed the journal: the edit is finished, even where a later step of
  // Complete failed.
  bool Removed() const { return removed_; }

  // Closes the journal's descriptors (and so its lock) without removing it.
  void Release() noexcept {
    journal_.CloseQuietly();
    file_.CloseQuietly();
  }

  const JournalHead& Head() const { return head_; }
  // The layout the commit writes, when the edit keeps tags and markers; else null.
  const MetadataLayout* Layout() const { return layout_ ? &*layout_ : nullptr; }
  const std::string& FilePath() const { return filePath_; }
  const std::string& JournalPath() const { return journalPath_; }
  // The edited file opened read-only for the checks; opened again by OpenFile.
  PosixFile& File() { return file_; }
  // Opens the file at `path` read-only for the checks (closing the one open before).
  void OpenFile(const std::string& path);
  // The state the file is to be resumed in at that point of the edit.
  WavFile::EditState StateAt(const ResumePoint& point) const;
  // The writes of the commit that finishes the edit: the layout's when the edit keeps tags and
  // markers, else the header commit's.
  std::vector<FileWrite> CommitWrites() const;
  // The bytes those writes go over as they are when the commit begins, one write's after the
  // other's.
  std::span<const unsigned char> RegionsBefore() const { return regionsBefore_; }
  SectorMode Mode() const { return static_cast<SectorMode>(head_.sectorMode); }
  // A loaded journal's sector hashes of the resumed block (kPerBlock); else none.
  std::span<const SectorHash> Sectors() const { return sectors_; }
  // The source checksum (BlockSourceChecksum) of the block whose record the pass wrote last, for
  // the undo's record of the edit, which need not hash the audio again.
  uint64_t LastSourceChecksum() const { return lastSourceChecksum_; }
  // A loaded journal's table of the whole pass's sector hashes (kTable, kInverseTable), read from
  // the journal as needed; else null.
  SectorTable* Table() { return table_ ? &*table_ : nullptr; }
  // A pass in steps: the backup of its sources (kSteps); else null.
  PassBackup* Backup() { return backup_ ? &*backup_ : nullptr; }
  // The order of the pass's blocks.
  const PassSchedule& Schedule() const { return schedule_; }
  // The original bytes of the fades (fade_journal.h); empty without fades.
  std::span<const unsigned char> FadeOriginals() const { return fadeOriginals_; }
  bool HasFades() const { return head_.fadeBytes > 0; }

 private:
  EditJournal() = default;
  void CreateNamed();
  void WriteRecord(EditStage stage, int64_t block, std::span<const unsigned char> copy,
                   uint64_t copyChecksum, uint64_t sourceChecksum, uint64_t writtenChecksum = 0,
                   bool sync = true);
  // A record without a copy: the start, or the end of the pass.
  void WriteMarker(EditStage stage, uint64_t checksum = 0, bool sync = true);
  void SyncFile();
  void WriteContent();
  void FillHead(WavFile& wav, const EditPlan& plan, bool syncing, const PeakSectorHashes* peak);
  void FindWitness();
  void TakeLayout(const MetadataLayout& layout);
  bool ReadLayout();
  void TakeRegionsBefore();
  bool ReadRegions();
  struct TablePiece;
  void ReadPiece(int64_t index, TablePiece& piece);
  void HashPass();
  void CopyPeakTable(PeakSectorHashes& peak);
  bool ReadTable();
  void WriteBackup();
  bool ReadBackup();
  bool ReadFades();
  void EndStep(int32_t step);
  void StartWriteback(int64_t block);
  uint64_t StepSourceChecksum(int32_t step);

  PosixFile journal_;
  PosixFile file_;  // the edited file, read-only: its bytes are checked, its data synced
  JournalHead head_{};
  std::optional<MetadataLayout> layout_;
  std::vector<unsigned char> layoutBytes_;
  std::string filePath_;
  std::string journalPath_;
  uint64_t sequence_ = 0;
  uint64_t writtenChecksum_ = 0;            // of the written end of the pass's latest sampled block
  uint64_t lastSourceChecksum_ = 0;         // of the source of the block of the latest record
  std::vector<SectorHash> sectors_;         // of the block being written or resumed (kPerBlock)
  std::optional<SectorTable> table_;        // a loaded journal's (kTable, kInverseTable)
  std::optional<GainInverse> inverse_;      // a loaded journal's (kInverseTable)
  PeakSectorHashes* peakHashes_ = nullptr;  // a new journal's, until it is written
  std::optional<PassBackup> backup_;        // kSteps
  std::vector<unsigned char> fadeOriginals_;
  std::vector<unsigned char> regionsBefore_;
  PassSchedule schedule_ = PassSchedule::InOrder(0);
  std::vector<uint64_t> sectorsBefore_;  // of the block about to be written (kPerBlock)
  // A loaded journal: the blocks whose writes may have begun are resolved by their hashes.
  bool resuming_ = false;
  bool removed_ = false;
  EditStage resumeStage_ = EditStage::kStarted;
  int64_t resumeBlock_ = 0;
};

// Removes a journal that never got its name (its edit had not written anything yet) once the
// edit that made it is gone (it holds the journal's lock, and the name carries its process id);
// true when it is gone.
bool RemoveUnfinishedJournal(const std::string& path);

// The longest block of a pass that syncs every block: fewer syncs, a journal of two of them.
inline constexpr int64_t kSyncedBlockBytes = 8 * WavFile::kIoBlockBytes;

// The block of the rewrite pass for a compaction by `shiftBytes`: a block that is no longer
// than the shift never overwrites its own source, so it needs no copy in the journal.
// `maxFrames`, when not 0, caps the block (tests make blocks small so that small files have many).
int32_t PassBlockFramesFor(int64_t shiftBytes, int32_t bytesPerFrame, bool syncing,
                           int32_t maxFrames = 0);

// The pass of a compaction made safe against power loss, in steps (PassSchedule): its blocks,
// as many frames as the shift in groups of at most a normal block each; the blocks of a group;
// the steps: kPassSteps, or more (up to kMaxPassSteps) where a step's share of the pass, which
// the journal keeps, would be more than kMaxBackupBytes; never more than there are groups.
// Nothing (steps 0) where the shift is below kMinStepGroupBytes (or, with `maxFrames`, 1/16 of
// that capped block): such a pass copies its blocks instead.
struct PassSteps {
  int32_t blockFrames = 0;
  int32_t groupBlocks = 0;
  int32_t steps = 0;
};
inline constexpr int64_t kMinStepGroupBytes = WavFile::kIoBlockBytes / 16;
inline constexpr int32_t kPassSteps = 16;
inline constexpr int64_t kMaxBackupBytes = int64_t{64} << 20;
PassSteps StepsFor(int64_t shiftBytes, int64_t passFrames, int32_t bytesPerFrame,
                   int32_t maxFrames = 0);

// Whether a pass with "safe against power loss" syncs its blocks one by one (and so takes longer
// ones): all but a scaling in place (`shiftBytes` 0) journaled by a table of sector hashes, which
// syncs the audio once, after the pass, and keeps the unsynced pass's blocks and memory.
bool SyncsEveryBlock(const SampleFormat& format, int64_t dataOffset, int64_t shiftBytes,
                     bool scale);

}  // namespace quorvel
