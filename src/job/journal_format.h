// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/metadata_layout.h"
#include "engine/pass_schedule.h"
#include "engine/wav_file.h"
#include "job/pass_backup.h"
#include "job/sector_hashes.h"
#include "platform/file_identity.h"
#include "platform/posix_file.h"

namespace quorvel {

// The identity of the edited file as the journal stores it (no padding between its fields).
struct JournalIdentity {
  uint64_t device;
  uint64_t inode;
  uint64_t fileSystem;
  uint64_t generation;
  int64_t birthSeconds;
  uint32_t birthNanoseconds;
  uint8_t hasGeneration;
  uint8_t hasBirth;
  uint8_t unused[2];

  static JournalIdentity Of(const FileIdentity& identity);
  FileIdentity ToFileIdentity() const;
};
static_assert(sizeof(JournalIdentity) == 48);

// The sample layout as the journal stores it.
struct JournalSampleFormat {
  uint8_t kind;  // SampleKind
  uint8_t unused[3];
  int32_t bytesPerSample;
  int32_t channels;

  static JournalSampleFormat Of(const SampleFormat& format);
  SampleFormat Format() const;
};
static_assert(sizeof(JournalSampleFormat) == 12);

// The edited file's state after the cuts, before the padding (WavFile::EditState), as the journal
// stores it: each field at its own place, whatever the engine keeps in memory, so that a change
// of the engine's type can't change what a journal holds. (The places are those of journal format
// 12, which stored the engine's type itself.)
struct JournalState {
  WavHeader header;  // as Commit writes it: the form's id, and the tag it writes
  ChunkHeader dataChunk;
  uint32_t unused0;
  int64_t dataOffset;
  int64_t frames;
  JournalSampleFormat format;
  uint32_t unused1;
  int64_t gain;
  double floatGain;
  FmtExtension extension;

  static JournalState Of(const WavFile::EditState& state);
  WavFile::EditState ToEditState() const;
};
static_assert(sizeof(JournalState) == 120);
static_assert(offsetof(JournalState, dataChunk) == 36 && offsetof(JournalState, dataOffset) == 48 &&
              offsetof(JournalState, frames) == 56 && offsetof(JournalState, format) == 64 &&
              offsetof(JournalState, gain) == 80 && offsetof(JournalState, floatGain) == 88 &&
              offsetof(JournalState, extension) == 96);

// The file's first bytes that the journal keeps as they were: as many as the longest canonical
// header (RF64 with an extensible fmt chunk), so that they hold every byte before the audio that
// a rewrite pass leaves alone, and every header byte that a commit may write.
inline constexpr size_t kStoredHeadBytes = 104;

// The journal's fixed part, as it lies at its start (followed by the file's path).
struct JournalHead {
  std::array<char, 8> magic;
  uint32_t headBytes;   // this struct and the path
  uint32_t stateBytes;  // sizeof(JournalState)
  JournalIdentity identity;
  int64_t originalSize;
  int64_t paddedSize;  // the largest the file gets before any truncation
  int64_t finalSize;   // the size of the finished file
  int64_t journalBytes;
  JournalState state;
  int32_t padFrames;
  int32_t passBlockFrames;
  uint32_t slotBytes;
  uint32_t pathBytes;
  int32_t bytesPerFrame;
  uint8_t rewrite;
  uint8_t scale;
  uint8_t truncate;
  uint8_t syncing;
  // The file's header as read: its first bytes (zeros past the end of a shorter file), and a
  // checksum of everything before the audio (state.dataOffset bytes), which only the rewrite
  // pass and the commit change.
  std::array<unsigned char, kStoredHeadBytes> oldHead;
  uint64_t headerChecksum;
  // A scaling in place may leave the header as it was: the source of the last block of the
  // pass that its scaling changes (`witnessBlock`, -1 when there is none to watch) tells a pass
  // that went past it from one that did not. Only that block's own write changes these bytes.
  // (With a table of sector hashes, whose pass records nothing, it tells only a finished pass.)
  int64_t witnessBlock;
  uint32_t witnessBytes;
  uint32_t sectorMode;  // SectorMode
  uint64_t witnessChecksum;
  // A scaling in place journaled by sector hashes (sector_hashes.h) with "safe against power
  // loss": the hashes of every sector of the pass, stored after the layout.
  int64_t tableBytes;
  uint64_t tableChecksum;
  // A compaction in steps with "safe against power loss" (PassSchedule): the blocks of a group,
  // the steps, and the backup of the sources that the steps destroy before they are written
  // (pass_backup.h), stored after the table.
  int32_t groupBlocks;
  int32_t passSteps;
  int64_t backupBytes;
  uint64_t backupChecksum;
  // An edit that fades the kept audio in or out at its cuts (FadePlan): the frames of each fade,
  // and the original bytes of both (fade_journal.h), stored after the backup.
  int32_t fadeInFrames;
  int32_t fadeOutFrames;
  int64_t fadeBytes;
  uint64_t fadeChecksum;
  // An edit that keeps tags and markers: the layout its commit writes (SerializeLayout), stored
  // after the slots, since the padding and the pass may overwrite the chunks it copies.
  int64_t layoutBytes;
  uint64_t layoutChecksum;
  // An edit that keeps the file's times (KeepFileTime, keepTimes 1): its access and
  // modification times before the edit, which the end of the edit gives back.
  int64_t accessSeconds;
  int64_t accessNanoseconds;
  int64_t modifySeconds;
  int64_t modifyNanoseconds;
  uint32_t keepTimes;
  uint32_t unusedTimes;
  // The bytes that the commit writes over (CommitWrites: the header, the data chunk's header, the
  // tags and markers of a layout), as they are when the commit begins: as read before the edit,
  // with the zero frames of the padding where it reaches them (CommitRegionsBefore). Stored after
  // the fades, so that a commit made again writes only over its own bytes.
  int64_t regionBytes;
  uint64_t regionChecksum;
  uint64_t checksum;  // of this struct with the field at 0, then the path
};
static_assert(sizeof(JournalHead) == 520 && offsetof(JournalHead, state) == 96 &&
              offsetof(JournalHead, checksum) == 512);

// How the pass's blocks are journaled.
enum class SectorMode : uint32_t {
  kCopies = 0,    // a copy of the part of each block's source that its own write destroys
  kPerBlock = 1,  // a scaling in place: each block's record holds its sectors' hashes
  kTable = 2,     // the same with syncing: all the hashes in the head's table, no block records
  kSteps = 3,     // a synced compaction in steps: a backup before the pass, a record per step
  // kTable for a gain that can be undone (GainInverse): the table holds the hash of each sector
  // before the scaling only, taken as the peak pass read it.
  kInverseTable = 4,
};
// A table of the whole pass's hashes in the head (kTable, kInverseTable).
inline bool HasTable(SectorMode mode) {
  return mode == SectorMode::kTable || mode == SectorMode::kInverseTable;
}
// A record for each block of the pass (kCopies, kPerBlock); the other modes sync the pass later,
// once or a step at a time, and record the whole pass or its steps.
inline bool RecordsEachBlock(SectorMode mode) {
  return mode == SectorMode::kCopies || mode == SectorMode::kPerBlock;
}
// The bytes of one sector's entry in a table of `mode`.
inline int64_t TableEntryBytes(SectorMode mode) {
  return mode == SectorMode::kInverseTable ? int64_t{sizeof(uint64_t)}
                                           : int64_t{sizeof(SectorHash)};
}

enum class EditStage : uint32_t {
  kStarted = 1,    // nothing is known to be done: pad, pass, truncate, commit
  kBlock = 2,      // the pass is at `block`: every block before it is written
  kFinishing = 3,  // the pass is done: truncate and commit
  kStep = 4,       // a pass in steps is at step `block`: every step before it is written
  kFading = 5,     // the pass is done: fades, truncate and commit
};

// A progress record, in one of two slots that take turns; the newest valid one counts. A slot
// holds the record twice, then what is stored with it: a flipped bit in one of the two still
// leaves the record known, so that a record whose stored part is damaged is told from one that
// was never written in full.
struct JournalRecord {
  std::array<char, 8> magic;
  uint64_t sequence;
  int64_t block;
  uint32_t stage;
  // Stored after the record's two copies: the original bytes of the block's source that its write
  // destroys (kCopies), or the hashes of the block's sectors (kPerBlock).
  uint32_t copyBytes;
  // kBlock: of the whole block's source as it was before the pass (kPerBlock: of its sectors'
  // hashes before the scaling, in order). kFinishing: of the end of the audio as the pass and the
  // padding left it (see FinishedAudioRange).
  uint64_t sourceChecksum;
  // kBlock after the first: of the end of an earlier block as its write left it (block
  // SampledBlockBefore, see WrittenRange), which tells a file whose pass got here from one it
  // never reached. kFinishing: of PassProofRange as the pass (and the fades) left it.
  uint64_t writtenChecksum;
  uint64_t copyChecksum;  // of what is stored with it
  uint64_t checksum;      // of this record with the field at 0
};
static_assert(sizeof(JournalRecord) == 64);
// Where what is stored with a record starts in its slot: after the record's two copies.
inline constexpr int64_t kRecordCopiesBytes = 2 * sizeof(JournalRecord);

// A block record that is newer than the one the edit goes on from, but whose stored part is not
// whole: its write was torn before the block's write began, or the journal was damaged since. Only
// a file that still holds the block's source as the record describes it shows the first.
struct UnconfirmedBlock {
  int64_t block = 0;
  uint32_t copyBytes = 0;
  uint64_t sourceChecksum = 0;
};

// Where an interrupted edit goes on from.
struct ResumePoint {
  EditStage stage = EditStage::kStarted;
  int64_t block = 0;
  uint64_t sourceChecksum = 0;
  uint64_t writtenChecksum = 0;
  std::vector<unsigned char> copy;
  std::optional<UnconfirmedBlock> newer;
};

// The journal's format, the last byte of its magic. 4 keeps the first 104 bytes of the file; 5:
// the checksums are XXH3 (before, a checksum of its own, so those records can't be read here);
// 6: a scaling in place journals sector hashes instead of copies; 7: the checksum of the table
// of sector hashes is chained over its pieces (sector_table.h), so that it is checked a piece at
// a time; 8: each record is stored twice with a checksum of its own, and the checksum of what is
// stored with it; a scaling in place watches the last block its scaling changes; 9: a synced
// compaction writes in interleaved steps from a backup of part of its source; 10: a synced scaling
// in place by a gain that can be undone keeps only the hashes before, taken by the peak pass.
// 11: the fades at the cuts, with the original bytes of the audio they change; 12: the file's
// times before the edit, for an edit that gives them back; 13: the bytes the commit writes over,
// as they are before it, so that a file whose header or tags changed since is told from one whose
// commit was cut short; 14: the finishing record holds a checksum of bytes that only the pass
// changes (PassProofRange), so that a file given back since (an undo) is not committed again.
inline constexpr int kJournalFormat = 14;
inline constexpr std::array<char, 8> kHeadMagic = {'Q', 'V', 'J', 'R', 'N', 'L', 0, kJournalFormat};
inline constexpr std::array<char, 8> kRecordMagic = {'Q', 'V', 'R', 'E', 'C', 'R', 0, 5};
inline constexpr int64_t kJournalPage = 4096;
// The most steps of a pass in steps that a journal may describe.
inline constexpr int32_t kMaxPassSteps = 64;

// A metadata layout as the journal stores it, and back (nothing when the bytes are no layout).
std::vector<unsigned char> SerializeLayout(const MetadataLayout& layout);
std::optional<MetadataLayout> ParseLayout(const std::vector<unsigned char>& bytes);
// Where the stored layout starts: after the two slots.
int64_t LayoutAt(const JournalHead& head);

// Where the table of sector hashes starts: after the layout.
int64_t TableAt(const JournalHead& head);
// Where the backup of a pass in steps starts: after the table.
int64_t BackupAt(const JournalHead& head);
// Where the original bytes of the fades start: after the backup.
int64_t FadeAt(const JournalHead& head);
// Where the bytes the commit writes over start: after the fades.
int64_t RegionsAt(const JournalHead& head);
// The order of the pass's blocks, and for a pass in steps what its backup holds.
PassSchedule ScheduleOf(const JournalHead& head);
std::vector<BackupRange> BackupRangesOf(const JournalHead& head);
// The sectors of the pass, and the first sector of block `block` (a block holds whole ones).
int64_t PassSectors(const JournalHead& head);
int64_t FirstSectorOf(const JournalHead& head, int64_t block);
int64_t SectorsOf(const JournalHead& head, int64_t block);
// Where a disk sector begins inside each sector of the audio (0: they are the same).
size_t DiskSplitOf(const JournalHead& head);

// Where the slots start, and where slot `slot` lies.
int64_t SlotBase(const JournalHead& head);
int64_t SlotAt(const JournalHead& head, int slot);
uint64_t HeadChecksum(JournalHead head, const std::string& path);
uint64_t RecordChecksum(JournalRecord record);
// Whether a journal that starts with `magic` is one of another version of the journal format
// (which this build does not read).
bool IsOtherJournalVersion(const std::array<char, 8>& magic);
// Whether a head read from a journal of `journalSize` bytes can be of this build's journals.
bool HeadIsSane(const JournalHead& head, int64_t journalSize);

// A record found in a slot: its checksum holds, it fits the head and belongs in that slot.
// `whole` when what is stored with it (`copy`) gives its copyChecksum.
struct SlotRecord {
  JournalRecord record;
  bool whole = false;
  std::vector<unsigned char> copy;
};
// The newest record in slot `slot` (of its two copies, the newest one that is valid); nullopt
// when neither is.
std::optional<SlotRecord> ReadSlot(PosixFile& journal, const JournalHead& head, int slot);
// Where the edit goes on from, given the newest record of each slot, with the sequence number of
// the record it goes on from; nullopt when the records tell no state the edit can have left (the
// journal is damaged).
std::optional<ResumePoint> ResumePointOf(std::optional<SlotRecord> slots[2], uint64_t& sequence);

// The times an edit that keeps them gives back (keepTimes).
FileTimes KeptTimesOf(const JournalHead& head);

// Frames of the pass (the audio and its padding), and the frames of pass block `block`.
int64_t PassFrames(const JournalHead& head);
int64_t BlockFrames(const JournalHead& head, int64_t block);
// Where the padding's zero frames go: right after the kept audio, before the pass moves them;
// {position, bytes}.
std::pair<int64_t, int64_t> PaddingRange(const JournalHead& head);
// The file's size once the padding is written, as the commit finds it.
int64_t SizeBeforeCommit(const JournalHead& head);
// The bytes whose checksum a finishing record holds: the last ones of the audio as they lie
// once the pass and the padding are done (at most 64 KiB); {position, bytes}.
std::pair<int64_t, size_t> FinishedAudioRange(const JournalHead& head);
// Bytes that the pass changes and nothing after it does but the fades, which a finishing record
// holds as the pass left them, so that a file whose pass is undone is told from one it went
// through: the witness block of a scaling in place; where a compaction writes the first bytes of
// its audio (at most 64 KiB of what lay between the canonical data offset and the audio). None
// (0 bytes) without a pass, or for a scaling that changes no block; {position, bytes}.
std::pair<int64_t, size_t> PassProofRange(const JournalHead& head);
// The block whose written end the record of block `block` (> 0) vouches for: one of every 16,
// so that the pass reads it back once in 16 blocks.
int64_t SampledBlockBefore(int64_t block);
// The last bytes (at most 4 KiB) of where block `block` was written, which no later write of the
// pass reaches.
std::pair<int64_t, size_t> WrittenRange(const JournalHead& head, int64_t block);

// The checksum a block record holds of its block's `source`: in copy mode chained over the part
// the block's write destroys (`copyBytes`, stored with the record), then the rest; with sector
// hashes, of its sectors' hashes before the scaling (SectorSourceChecksum).
uint64_t BlockSourceChecksum(const JournalHead& head, std::span<const unsigned char> source,
                             size_t copyBytes);
uint64_t SectorSourceChecksum(std::span<const uint64_t> sectorsBefore);

// `bytes` bytes of the pass's source from `position` (counted from the audio's start) as the file
// holds them, the padding as the zero frames it is (written before the pass, and written again
// before a pass that goes on from its start).
void ReadPassSource(const JournalHead& head, PosixFile& file, int64_t position,
                    std::span<unsigned char> to);
std::vector<unsigned char> PassSource(const JournalHead& head, PosixFile& file, int64_t position,
                                      size_t bytes);
// The source of block `block` of a pass in steps as the pass reads it: from the file, with what
// the backup keeps of it laid over it.
std::vector<unsigned char> StepBlockSource(const JournalHead& head, PosixFile& file,
                                           PassBackup& backup, int64_t block);

// A checksum of `bytes` bytes of the file from `position`, read a piece at a time (a header
// with a long cut start can be hundreds of megabytes).
uint64_t ChecksumOfRange(PosixFile& file, int64_t position, int64_t bytes);
// The same checksum of bytes in memory.
uint64_t ChecksumOfRange(std::span<const unsigned char> bytes);
// The same of what `read(position, to)` puts into `to`: the file's bytes from `position`.
uint64_t ChecksumOfRange(const std::function<void(int64_t, std::span<unsigned char>)>& read,
                         int64_t position, int64_t bytes);

// A journal's file name: the inode first, so that the journals of one inode number share a
// prefix (JournalPrefixOf), then the file system and a checksum of the rest of the identity.
std::string JournalNameOf(const FileIdentity& identity);
std::string JournalPrefixOf(uint64_t inode);
// The part of the name that every format has given the journals of one inode on one file system.
std::string JournalStemOf(const FileIdentity& identity);

}  // namespace quorvel
