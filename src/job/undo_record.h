// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/sample_format.h"
#include "job/journal_format.h"
#include "platform/posix_file.h"

namespace quorvel {

// How the audio an edit kept comes back to where it was (docs/undo.md).
enum class UndoAudio : uint32_t {
  kInPlace = 0,   // the edit left it where it was, as it was
  kMoved = 1,     // moved down by a compaction: moved back up
  kInverted = 2,  // scaled by a gain of at least unity (and maybe moved): scaled back, moved back
  kKept = 3,      // scaled otherwise: its original samples are in the record
};

// What the checksum of a block of the edited audio is of. The last block's is always kWritten; the
// others' may be the source checksum the edit's journal took of each block
// (BlockSourceChecksum), which the undo checks on the block it gives back, so that the edit need
// not hash its audio a second time.
enum class UndoDigest : uint32_t {
  kWritten = 0,         // the block as the edit wrote it (Checksum64)
  kJournalCopies = 1,   // its original, as a journal with copies hashes a block's source
  kJournalSectors = 2,  // its original, as a journal with sector hashes does
};

// The fixed part of an undo record, as it lies at the record's start (followed by the file's
// path and the text of what the edit did). Little-endian, the host's layout.
//
// The record file: the head, padded to kUndoPage; the checksums of the edited audio's blocks (and
// for kKept those of the original samples' blocks); at a page, the file's bytes before the audio
// and after it as they were, and the originals of the bytes the fades changed; for kKept the
// original samples at a multiple of kUndoCloneAlign.
struct UndoHead {
  std::array<char, 8> magic;
  uint32_t pathBytes;
  uint32_t summaryBytes;
  uint32_t audio;          // UndoAudio
  uint32_t samplesCloned;  // kKept: the whole file as it was shares the record's bytes
  JournalIdentity identity;
  uint64_t run;       // the run of edits it belongs to (UndoRun)
  uint64_t sequence;  // its place in that run
  int64_t editTime;   // seconds since the epoch
  int64_t originalSize;
  int64_t editedSize;
  int64_t audioAt;        // where the audio the edit kept started in the file as it was
  int64_t editedAudioAt;  // and where it starts in the edited file
  int64_t audioBytes;     // its length (without the zero frames the edit appended)
  int64_t blockBytes;     // the audio's blocks, for their checksums and the restore's steps
  int64_t blockCount;
  uint32_t sampleKind;  // SampleKind
  int32_t bytesPerSample;
  int32_t channels;
  uint32_t digest;  // UndoDigest: what the checksums of the blocks but the last are of
  int64_t gain;     // kInverted: the integer gain the edit scaled by
  int64_t tableAt;
  int64_t savedAt;
  int64_t prefixBytes;  // the file's bytes before audioAt
  int64_t suffixBytes;  // and from the audio's end to the end of the file
  // The kept audio's first and last bytes that the edit's fades changed: their originals are
  // saved after the suffix.
  int64_t fadeInBytes;
  int64_t fadeOutBytes;
  int64_t samplesAt;
  int64_t samplesAudioAt;  // where the audio starts among the kept samples
  int64_t recordBytes;     // the record file's length
  // Of the edited file: everything before its audio, and everything after it.
  uint64_t editedHeadChecksum;
  uint64_t editedTailChecksum;
  uint64_t editedFadesChecksum;  // of the faded bytes as the edit left them
  uint64_t savedChecksum;        // of the prefix, then the suffix
  uint64_t tableChecksum;
  uint64_t checksum;  // of this struct with the field at 0, then the path and the text
};
static_assert(sizeof(UndoHead) == 296);

// 2: the fades at the cuts.
inline constexpr int kUndoFormat = 2;
inline constexpr std::array<char, 8> kUndoMagic = {'Q', 'V', 'U', 'N', 'D', 'O', 0, kUndoFormat};
inline constexpr int64_t kUndoPage = 4096;
// The kept samples start at such a multiple, so that a reflink can place them (any file system's
// block divides it).
inline constexpr int64_t kUndoCloneAlign = 65536;
// Of the audio: its checksums cover blocks of at most this (the rewrite pass's own blocks).
inline constexpr int64_t kUndoBlockBytes = 1 << 20;

// One record: its head, the file's path, what the edit did, and the checksums of the blocks.
struct UndoRecord {
  UndoHead head{};
  std::string path;
  std::string summary;
  std::vector<uint64_t> editedBlocks;    // of the audio as the edit wrote it (not for kInPlace)
  std::vector<uint64_t> originalBlocks;  // kKept: of the original samples

  SampleFormat Format() const;
  UndoAudio Audio() const { return static_cast<UndoAudio>(head.audio); }
  // What the checksum of block `block` of the edited audio is of.
  UndoDigest DigestOf(int64_t block) const;
  // The bytes of block `block`'s source that the edit's write of it destroyed (its journal's
  // copy): the write at the audio's new place reached them when the move is shorter.
  size_t OverlapOf(int64_t block) const;
  // The block `block` of the audio: its offset from the audio's start, and its length.
  int64_t BlockStart(int64_t block) const { return block * head.blockBytes; }
  int64_t BlockLength(int64_t block) const;
  // The saved bytes: the prefix, the suffix, the originals of the faded bytes.
  int64_t SavedBytes() const {
    return head.prefixBytes + head.suffixBytes + head.fadeInBytes + head.fadeOutBytes;
  }
  // Where the head, the table and the saved bytes end: the kept samples follow at samplesAt.
  int64_t SavedEnd() const { return head.savedAt + SavedBytes(); }
  bool HasFades() const { return head.fadeInBytes > 0 || head.fadeOutBytes > 0; }
  // Whether block `block` of the audio holds bytes the fades changed.
  bool Faded(int64_t block) const;
};

// The layout of a record of that shape: sets the head's tableAt, savedAt, samplesAt and
// recordBytes from its path, text, blocks, saved bytes and kept samples.
void LayOutRecord(UndoRecord& record);
// The head's checksum for these contents (the field itself counted as 0).
uint64_t UndoHeadChecksum(const UndoRecord& record);
// The bytes of the record before its saved bytes: the head, the path, the text, the table.
std::vector<unsigned char> RecordFront(const UndoRecord& record);

// The checksum of the original block `original` of a record whose digest is `digest` (not
// kWritten): as the edit's journal took it, its source's first `overlapBytes` apart.
uint64_t OriginalDigest(UndoDigest digest, std::span<const unsigned char> original,
                        size_t overlapBytes);

// Of the bytes the fades changed, as `file` holds them with the kept audio at `audioAt` (the
// edited file at editedAudioAt).
uint64_t FadesChecksum(PosixFile& file, const UndoHead& head, int64_t audioAt);

// Reads the record in `file` (its head, path, text and table, all checked); nothing, with the
// reason in `refusal`, when it is damaged or of another version.
std::optional<UndoRecord> ReadUndoRecord(PosixFile& file, std::string& refusal);

}  // namespace quorvel
