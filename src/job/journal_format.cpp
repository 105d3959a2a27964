// SPDX-License-Identifier: MIT
#include "job/journal_format.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>

#include "engine/gain_inverse.h"
#include "platform/checksum.h"

namespace quorvel {
namespace {

// Lays out the journal of an edit as a chain of byte ranges and rebuilds from it the point to
// resume at. The head, with its path, comes first; two record slots, the layout, the table, the
// backup, the fades and the regions follow, each offset computed from the one before. A reader
// passes HeadIsSane before using those offsets, then reads both slots with ReadSlot and lets
// ResumePointOf choose between them. The other functions derive from the head alone which frames,
// sectors and bytes a pass reads or writes, so that a check recomputes the same ranges and
// checksums that were recorded.
constexpr uint64_t kRecordSeed = 0x5265636F72640002ULL;
// HeadIsSane refuses a longer path, so a damaged head can't claim an arbitrary length.
constexpr uint32_t kMaxPathBytes = 65536;
// Caps both the end of the audio that FinishedAudioRange gives and the proof that PassProofRange
// gives.
constexpr int64_t kFinishedAudioBytes = 64 * 1024;
constexpr int64_t kWrittenSampleBytes = 4096;
// The metadata twice over (what stays before the audio may move after it) with the header.
constexpr int64_t kMaxLayoutBytes = 2 * kMaxMetadataBytes + (int64_t{1} << 20);

// For values from 0 and a positive unit: with unit 4096, 4097 becomes 8192 and 4096 stays.
int64_t RoundUp(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

}  // namespace

// Starts from a value-initialized struct because JournalNameOf hashes its raw bytes: a member left
// unset could change a file's journal name.
JournalIdentity JournalIdentity::Of(const FileIdentity& identity) {
  JournalIdentity stored{};
  stored.device = identity.device;
  stored.inode = identity.inode;
  stored.fileSystem = identity.fileSystem;
  stored.generation = identity.generation;
  stored.birthSeconds = identity.birthSeconds;
  stored.birthNanoseconds = identity.birthNanoseconds;
  stored.hasGeneration = identity.hasGeneration;
  stored.hasBirth = identity.hasBirth;
  return stored;
}

FileIdentity JournalIdentity::ToFileIdentity() const {
  FileIdentity identity;
  identity.device = device;
  identity.inode = inode;
  identity.fileSystem = fileSystem;
  identity.generation = generation;
  identity.birthSeconds = birthSeconds;
  identity.birthNanoseconds = birthNanoseconds;
  identity.hasGeneration = hasGeneration != 0;
  identity.hasBirth = hasBirth != 0;
  return identity;
}

// Stores the kind as one byte, which Format casts back without a range check; HeadIsSane therefore
// passes the result to IsTakenFormat before the head is used.
JournalSampleFormat JournalSampleFormat::Of(const SampleFormat& format) {
  JournalSampleFormat stored{};
  stored.kind = static_cast<uint8_t>(format.kind);
  stored.bytesPerSample = format.bytesPerSample;
  stored.channels = format.channels;
  return stored;
}

SampleFormat JournalSampleFormat::Format() const {
  return {static_cast<SampleKind>(kind), bytesPerSample, channels};
}

// Must copy the same members as ToEditState, or a resumed edit would work with a value that
// differs from the one it started with. HeadIsSane compares the struct's size with the stored one,
// so a journal whose state has another size is refused.
JournalState JournalState::Of(const WavFile::EditState& state) {
  JournalState stored{};
  stored.header = state.header;
  stored.dataChunk = state.dataChunk;
  stored.dataOffset = state.dataOffset;
  stored.frames = state.frames;
  stored.format = JournalSampleFormat::Of(state.format.Format());
  stored.gain = state.gain;
  stored.floatGain = state.floatGain;
  stored.extension = state.extension;
  return stored;
}

WavFile::EditState JournalState::ToEditState() const {
  WavFile::EditState state{};
  state.header = header;
  state.dataChunk = dataChunk;
  state.dataOffset = dataOffset;
  state.frames = frames;
  state.format = SampleFormatRecord::Of(format.Format());
  state.gain = gain;
  state.floatGain = floatGain;
  state.extension = extension;
  return state;
}

// The slots begin on a page boundary past the head and path, so writing a record doesn't touch a
// page that holds the head.
int64_t SlotBase(const JournalHead& head) {
  return RoundUp(head.headBytes, kJournalPage);
}

// Slot 0 takes the records with an even sequence number, slot 1 the odd ones (see RecordFits).
// Consecutive records thus alternate, and a write torn in one slot leaves the previous record
// intact in the other.
int64_t SlotAt(const JournalHead& head, int slot) {
  return SlotBase(head) + slot * static_cast<int64_t>(head.slotBytes);
}

// The head is taken by value so that its checksum field can be zeroed: a sum can't cover itself.
// The head's sum seeds that of the path, so a change to either shows in the result.
uint64_t HeadChecksum(JournalHead head, const std::string& path) {
  head.checksum = 0;
  return Checksum64(path.data(), path.size(), Checksum64(&head, sizeof head));
}

// As with the head, the checksum field counts as zero. The seed sets the sum apart from a plain
// checksum of the same bytes.
uint64_t RecordChecksum(JournalRecord record) {
  record.checksum = 0;
  return Checksum64(&record, sizeof record, kRecordSeed);
}

namespace {

// Lowest byte first whatever the machine's byte order: 0x0102 is stored as 02 01 and six zeros.
void PutU64(std::vector<unsigned char>& bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Needs `at` no greater than the size, as the subtraction is unsigned. With fewer than 8 bytes
// left it returns false and doesn't move `at`.
bool TakeU64(const std::vector<unsigned char>& bytes, size_t& at, uint64_t& value) {
  if (bytes.size() - at < 8) return false;
  value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  at += 8;
  return true;
}

}  // namespace

// The order is the number of writes, then position, length and bytes of each, then the final size
// and the chunk count. ParseLayout reads exactly this order, so the two must change together.
std::vector<unsigned char> SerializeLayout(const MetadataLayout& layout) {
  std::vector<unsigned char> bytes;
  PutU64(bytes, layout.writes.size());
  for (const FileWrite& write : layout.writes) {
    PutU64(bytes, static_cast<uint64_t>(write.position));
    PutU64(bytes, write.bytes.size());
    bytes.insert(bytes.end(), write.bytes.begin(), write.bytes.end());
  }
  PutU64(bytes, static_cast<uint64_t>(layout.finalSize));
  PutU64(bytes, layout.chunksBefore);
  return bytes;
}

// Gives nothing for bytes that SerializeLayout can't have produced: a truncated field, a length
// past the end, a position or size beyond the signed range, or bytes left over.
std::optional<MetadataLayout> ParseLayout(const std::vector<unsigned char>& bytes) {
  MetadataLayout layout;
  size_t at = 0;
  uint64_t count = 0;
  // Each write takes at least 16 bytes for its position and length, so 100 bytes can hold 6 at
  // most. A damaged count is refused here, before the loop starts.
  if (!TakeU64(bytes, at, count) || count > bytes.size() / 16) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t position = 0;
    uint64_t size = 0;
    if (!TakeU64(bytes, at, position) || !TakeU64(bytes, at, size)) return std::nullopt;
    // The length is compared with what remains, not added to `at`, because a huge value would wrap
    // the sum and pass.
    if (size > bytes.size() - at || position > static_cast<uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    FileWrite& write = layout.writes.emplace_back();
    write.position = static_cast<int64_t>(position);
    write.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  uint64_t finalSize = 0;
  uint64_t chunksBefore = 0;
  if (!TakeU64(bytes, at, finalSize) || !TakeU64(bytes, at, chunksBefore) || at != bytes.size() ||
      finalSize > static_cast<uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  layout.finalSize = static_cast<int64_t>(finalSize);
  layout.chunksBefore = chunksBefore;
  return layout;
}

int64_t LayoutAt(const JournalHead& head) {
  return SlotBase(head) + 2 * static_cast<int64_t>(head.slotBytes);
}

// True where the first seven bytes match and the last differs. It is false both for this build's
// own magic and for a file that is no journal at all.
bool IsOtherJournalVersion(const std::array<char, 8>& magic) {
  return std::equal(magic.begin(), magic.end() - 1, kHeadMagic.begin()) &&
         magic.back() != kHeadMagic.back();
}

int64_t TableAt(const JournalHead& head) {
  return LayoutAt(head) + head.layoutBytes;
}

int64_t BackupAt(const JournalHead& head) {
  return TableAt(head) + head.tableBytes;
}

int64_t FadeAt(const JournalHead& head) {
  return BackupAt(head) + head.backupBytes;
}

int64_t RegionsAt(const JournalHead& head) {
  return FadeAt(head) + head.fadeBytes;
}

// A last block that is not full still counts: 10 frames in blocks of 4 make 3 blocks. Modes other
// than kSteps take their blocks in order.
PassSchedule ScheduleOf(const JournalHead& head) {
  const int64_t blocks = (PassFrames(head) + head.passBlockFrames - 1) / head.passBlockFrames;
  if (static_cast<SectorMode>(head.sectorMode) != SectorMode::kSteps) {
    return PassSchedule::InOrder(blocks);
  }
  return PassSchedule(blocks, head.groupBlocks, head.passSteps);
}

namespace {

// How far the compaction moves the audio down.
int64_t ShiftOf(const JournalHead& head) {
  // Not negative once HeadIsSane has passed, and 0 for an edit in place.
  return head.state.dataOffset - CanonicalDataOffsetOf(head.state.header);
}

// The bytes of a group of blocks of a pass in steps.
int64_t GroupBytesOf(const JournalHead& head) {
  // Widened to 64 bits before the first multiplication, so the product isn't computed in a
  // narrower type.
  return int64_t{head.groupBlocks} * head.passBlockFrames * head.bytesPerFrame;
}

}  // namespace

std::vector<BackupRange> BackupRangesOf(const JournalHead& head) {
  if (static_cast<SectorMode>(head.sectorMode) != SectorMode::kSteps) return {};
  return BackupRangesOf(PassFrames(head) * head.bytesPerFrame, ShiftOf(head), GroupBytesOf(head),
                        head.passSteps);
}

// Sectors are counted from the start of the audio, not of the file, and a partial last one counts.
int64_t PassSectors(const JournalHead& head) {
  return (PassFrames(head) * head.bytesPerFrame + kSectorBytes - 1) / kSectorBytes;
}

int64_t FirstSectorOf(const JournalHead& head, int64_t block) {
  return block * head.passBlockFrames * int64_t{head.bytesPerFrame} / kSectorBytes;
}

int64_t SectorsOf(const JournalHead& head, int64_t block) {
  return (BlockFrames(head, block) * head.bytesPerFrame + kSectorBytes - 1) / kSectorBytes;
}

// How far into a sector counted from the audio's start the next sector boundary of the file lies.
// With the data offset 44 bytes past a boundary it is kSectorBytes - 44; at a boundary the outer
// remainder turns a full sector into 0.
size_t DiskSplitOf(const JournalHead& head) {
  return static_cast<size_t>((kSectorBytes - head.state.dataOffset % kSectorBytes) % kSectorBytes);
}

namespace {

// A pass in steps: a compaction, its groups no longer than its shift.
bool StepsAreSane(const JournalHead& head) {
  // A group is written lower by the shift. Being no longer than it, the group ends at or before
  // the place where its own source begins, so writing it doesn't destroy what it is made from. As
  // a group has at least one block, this also demands a shift above 0.
  return head.rewrite && head.tableBytes == 0 && head.syncing && head.groupBlocks > 0 &&
         head.passSteps > 0 && head.passSteps <= kMaxPassSteps &&
         GroupBytesOf(head) <= ShiftOf(head) && head.backupBytes >= 0;
}

// Each mode must carry its own fields and leave those of the others at zero, so that a head mixing
// two modes is refused.
bool SectorModeIsSane(const JournalHead& head) {
  const auto mode = static_cast<SectorMode>(head.sectorMode);
  if (mode == SectorMode::kSteps) return StepsAreSane(head);
  if (head.groupBlocks != 0 || head.passSteps != 0 || head.backupBytes != 0) return false;
  if (mode == SectorMode::kCopies) return head.tableBytes == 0;
  if (mode != SectorMode::kPerBlock && !HasTable(mode)) return false;
  // The inverse table keeps hashes of the sectors before the scaling alone; the check works back
  // through the gain, which takes integer samples and an invertible gain. Other modes pass this
  // condition.
  const bool invertible =
      mode != SectorMode::kInverseTable ||
      (!head.state.format.Format().IsFloat() && GainIsInvertible(head.state.gain));
  // Sector hashes describe audio scaled where it lies, so the data offset must already be the
  // canonical one.
  const bool fits = invertible && head.rewrite && head.scale &&
                    head.state.dataOffset == CanonicalDataOffsetOf(head.state.header) &&
                    SectorHashesFit(head.state.format.Format(), head.state.dataOffset,
                                    int64_t{head.passBlockFrames} * head.bytesPerFrame);
  const int64_t table = HasTable(mode) ? PassSectors(head) * TableEntryBytes(mode) : 0;
  // A table belongs to a synced edit and per-block hashes to one that isn't synced; the stored
  // table size must match the pass exactly, 0 without a table.
  return fits && head.tableBytes == table && HasTable(mode) == (head.syncing != 0);
}

// Fades of the kept audio (before the padding), with their frames' bytes stored.
bool FadesAreSane(const JournalHead& head) {
  // The fades together may not exceed the kept frames, so they don't overlap. With 1000 frames,
  // 600 in and 400 out pass, 600 and 401 don't.
  return head.fadeInFrames >= 0 && head.fadeOutFrames >= 0 &&
         int64_t{head.fadeInFrames} + head.fadeOutFrames <= head.state.frames &&
         head.fadeBytes == (int64_t{head.fadeInFrames} + head.fadeOutFrames) * head.bytesPerFrame;
}

// Times that a stat could give: nanoseconds below a second.
bool KeptTimesAreSane(const JournalHead& head) {
  // The fields are looked at only where times are kept; otherwise they may hold anything.
  const auto nanoseconds = [](int64_t value) { return value >= 0 && value < 1000000000; };
  if (head.keepTimes == 0) return true;
  return head.keepTimes == 1 && head.unusedTimes == 0 && nanoseconds(head.accessNanoseconds) &&
         nanoseconds(head.modifyNanoseconds);
}

}  // namespace

// The order of the conditions matters: block length, format and frame count are bounded before the
// helpers divide by or multiply them. The limit of 2^48 frames leaves about 15 bits for the frame
// size in 64-bit products. A witness block of -1 stands for none. The sections must add up to the
// recorded length and to the real one, so a truncated journal is refused. The head's checksum is
// not compared here.
bool HeadIsSane(const JournalHead& head, int64_t journalSize) {
  return head.magic == kHeadMagic && head.stateBytes == sizeof(JournalState) &&
         head.pathBytes > 0 && head.pathBytes <= kMaxPathBytes &&
         head.headBytes == sizeof(JournalHead) + head.pathBytes &&
         head.slotBytes >= kRecordCopiesBytes && head.passBlockFrames > 0 &&
         IsTakenFormat(head.state.format.Format()) &&
         head.bytesPerFrame == head.state.format.Format().BytesPerFrame() &&
         head.state.frames >= 0 && head.padFrames >= 0 &&
         head.state.dataOffset >= CanonicalDataOffsetOf(head.state.header) &&
         head.witnessBlock >= -1 && head.witnessBlock * head.passBlockFrames < PassFrames(head) &&
         head.layoutBytes >= 0 && head.layoutBytes <= kMaxLayoutBytes && KeptTimesAreSane(head) &&
         head.state.frames < (int64_t{1} << 48) && head.tableBytes >= 0 && SectorModeIsSane(head) &&
         FadesAreSane(head) && head.regionBytes >= 0 && head.regionBytes <= kMaxLayoutBytes &&
         head.journalBytes == RegionsAt(head) + head.regionBytes &&
         head.journalBytes == journalSize;
}

// Filled by position: access time first, then modification time. The values mean something only
// where `keepTimes` is set.
FileTimes KeptTimesOf(const JournalHead& head) {
  return {head.accessSeconds, head.accessNanoseconds, head.modifySeconds, head.modifyNanoseconds};
}

// The padding counts as part of the pass, which writes it as silence after the kept audio.
int64_t PassFrames(const JournalHead& head) {
  return static_cast<int64_t>(head.state.frames) + head.padFrames;
}

// With 10 frames in blocks of 4, blocks 0 and 1 have 4, block 2 has 2 and any later one 0.
int64_t BlockFrames(const JournalHead& head, int64_t block) {
  return std::clamp<int64_t>(PassFrames(head) - block * head.passBlockFrames, 0,
                             head.passBlockFrames);
}

// Uses the audio's old place, directly after the kept frames, and not where a compaction moves it.
std::pair<int64_t, int64_t> PaddingRange(const JournalHead& head) {
  return {head.state.dataOffset + head.state.frames * head.bytesPerFrame,
          int64_t{head.padFrames} * head.bytesPerFrame};
}

// Padding may reach past the old end: a file of 1000 bytes padded by 200 from 900 on counts as
// 1100, one padded by 50 stays at 1000.
int64_t SizeBeforeCommit(const JournalHead& head) {
  const auto [padAt, padBytes] = PaddingRange(head);
  return std::max(head.originalSize, padAt + padBytes);
}

// The last 64 KiB of the audio at its final place, or all of it if shorter. Audio of 100000 bytes
// from offset 44 ends at 100044, so the range starts at 34508.
std::pair<int64_t, size_t> FinishedAudioRange(const JournalHead& head) {
  const int64_t start =
      head.rewrite ? CanonicalDataOffsetOf(head.state.header) : head.state.dataOffset;
  const int64_t end = start + PassFrames(head) * head.bytesPerFrame;
  const int64_t bytes = std::min(end - start, kFinishedAudioBytes);
  return {end - bytes, static_cast<size_t>(bytes)};
}

// Names bytes that tell a finished pass from one undone since. Without a rewrite, or in place
// without a witness block, the range is empty and proves nothing.
std::pair<int64_t, size_t> PassProofRange(const JournalHead& head) {
  if (!head.rewrite) return {0, 0};
  const int64_t canonical = CanonicalDataOffsetOf(head.state.header);
  const int64_t shift = head.state.dataOffset - canonical;
  if (shift == 0) {
    if (head.witnessBlock < 0) return {0, 0};
    return {head.state.dataOffset +
                head.witnessBlock * head.passBlockFrames * int64_t{head.bytesPerFrame},
            head.witnessBytes};
  }
  // Between the new start and the old one lay no audio before the compaction, so the range ends at
  // the shift at the latest: a shift of 100 gives 100 bytes, however long the audio is.
  const int64_t bytes =
      std::min({shift, PassFrames(head) * head.bytesPerFrame, kFinishedAudioBytes});
  return {canonical, static_cast<size_t>(bytes)};
}

// The nearest multiple of 16 strictly before the block: 1 to 16 give 0, 17 gives 16. The block
// must be at least 1, since 0 would yield itself; CheckBlock asks only above 0.
int64_t SampledBlockBefore(int64_t block) {
  return (block - 1) / 16 * 16;
}

// The last 4096 bytes of the block, or the whole of a shorter one, at the place the pass writes it
// to. In place that is also where it was read.
std::pair<int64_t, size_t> WrittenRange(const JournalHead& head, int64_t block) {
  const int64_t blockBytes = BlockFrames(head, block) * head.bytesPerFrame;
  const int64_t end = CanonicalDataOffsetOf(head.state.header) +
                      block * head.passBlockFrames * int64_t{head.bytesPerFrame} + blockBytes;
  const int64_t bytes = std::min(blockBytes, kWrittenSampleBytes);
  return {end - bytes, static_cast<size_t>(bytes)};
}

namespace {

// A record that this build can have written into slot `slot` of the journal with `head`.
bool RecordFits(const JournalRecord& record, const JournalHead& head, int slot) {
  // HeadIsSane has made sure that a slot is at least as long as its record copies, without which
  // this unsigned subtraction would wrap and admit any length.
  if (record.magic != kRecordMagic || RecordChecksum(record) != record.checksum ||
      record.sequence % 2 != static_cast<uint64_t>(slot) ||
      record.copyBytes > head.slotBytes - kRecordCopiesBytes) {
    return false;
  }
  switch (static_cast<EditStage>(record.stage)) {
    case EditStage::kStarted:
    case EditStage::kFinishing:
      return record.copyBytes == 0;
    case EditStage::kFading:
      return record.copyBytes == 0 && head.fadeBytes > 0;
    case EditStage::kBlock:
      return head.rewrite && static_cast<SectorMode>(head.sectorMode) != SectorMode::kSteps &&
             record.block >= 0 && record.block * head.passBlockFrames < PassFrames(head);
    // Step 0 has no record of its own: until it is done, the started record stands for it.
    case EditStage::kStep:
      return static_cast<SectorMode>(head.sectorMode) == SectorMode::kSteps &&
             record.copyBytes == 0 && record.block >= 1 && record.block < head.passSteps;
  }
  // Reached by a stage number that matches no case, so an unknown stage is refused.
  return false;
}

// Moves the stored copy out of the slot, which must not be asked for it afterwards.
ResumePoint PointOf(SlotRecord& found) {
  ResumePoint point;
  point.stage = static_cast<EditStage>(found.record.stage);
  point.block = found.record.block;
  point.sourceChecksum = found.record.sourceChecksum;
  point.writtenChecksum = found.record.writtenChecksum;
  point.copy = std::move(found.copy);
  return point;
}

}  // namespace

// The record is stored twice at the start of its slot, so one torn copy still leaves the other. A
// slot whose stored part fails its checksum is returned all the same, marked as not whole, because
// ResumePointOf has to know that a newer record exists.
std::optional<SlotRecord> ReadSlot(PosixFile& journal, const JournalHead& head, int slot) {
  const int64_t at = SlotAt(head, slot);
  std::array<JournalRecord, 2> copies{};
  journal.ReadAt(at, copies.data(), sizeof copies);
  std::optional<SlotRecord> found;
  for (const JournalRecord& record : copies) {
    if (!RecordFits(record, head, slot)) continue;
    // While a slot is overwritten its copies may differ; the higher sequence wins, and the first
    // copy on a tie.
    if (found && found->record.sequence >= record.sequence) continue;
    found.emplace();
    found->record = record;
  }
  if (!found) return std::nullopt;
  // The length was bounded by the slot's size in RecordFits, so a damaged record can't ask for a
  // huge buffer.
  found->copy.resize(found->record.copyBytes);
  journal.ReadAt(at + kRecordCopiesBytes, found->copy.data(), found->copy.size());
  found->whole = Checksum64(found->copy.data(), found->copy.size()) == found->record.copyChecksum;
  return found;
}

// Resumes from the newest record whose stored part is whole. If slot 0 holds a whole record 6 and
// slot 1 a torn record 7, the edit goes on from 6 and `sequence` becomes 6, so that the next
// record, 7, replaces the torn one. Nothing is returned when neither slot is whole or the two
// can't follow one another; `sequence` may have been set by then.
std::optional<ResumePoint> ResumePointOf(std::optional<SlotRecord> slots[2], uint64_t& sequence) {
  SlotRecord* newest = nullptr;  // of all
  SlotRecord* whole = nullptr;   // of those whose stored part is whole
  for (int slot = 0; slot < 2; ++slot) {
    if (!slots[slot]) continue;
    SlotRecord& found = *slots[slot];
    if (newest == nullptr || found.record.sequence > newest->record.sequence) newest = &found;
    if (found.whole && (whole == nullptr || found.record.sequence > whole->record.sequence)) {
      whole = &found;
    }
  }
  if (whole == nullptr) return std::nullopt;
  const JournalRecord latest = newest->record;
  const JournalRecord from = whole->record;
  // (The next record goes into the other slot: over the one that is not whole, if any.)
  sequence = from.sequence;
  ResumePoint point = PointOf(*whole);
  if (newest == whole) return point;
  // The newest record is known, but what is stored with it is not whole. Its block is the one
  // after the record the edit goes on from (or that one again, when a recovery wrote it anew);
  // anything else is no state the edit leaves.
  if (static_cast<EditStage>(latest.stage) != EditStage::kBlock ||
      latest.sequence != from.sequence + 1) {
    return std::nullopt;
  }
  // After block 4, a torn record for block 4 is ignored, one for block 5 is reported as `newer`,
  // and one for block 6 refuses the journal.
  switch (static_cast<EditStage>(from.stage)) {
    case EditStage::kStarted:
      if (latest.block != 0) return std::nullopt;
      break;
    case EditStage::kBlock:
      if (latest.block == from.block) return point;  // the older record redoes that block
      if (latest.block != from.block + 1) return std::nullopt;
      break;
    case EditStage::kStep:  // (its records store nothing: never newer and not whole)
    case EditStage::kFading:
    case EditStage::kFinishing:
      return std::nullopt;
  }
  // CheckStage goes on past this record only if the file still holds that block's source
  // unwritten.
  point.newer = UnconfirmedBlock{latest.block, latest.copyBytes, latest.sourceChecksum};
  return point;
}

uint64_t SectorSourceChecksum(std::span<const uint64_t> sectorsBefore) {
  return Checksum64(sectorsBefore.data(), sectorsBefore.size_bytes());
}

// Must match how the pass summed the block it recorded. With per-block hashes the sum is over
// those and `copyBytes` plays no part. Otherwise the first `copyBytes` bytes seed the sum of the
// rest, as CheckBlock does with the journal's copy; they may not exceed the source.
uint64_t BlockSourceChecksum(const JournalHead& head, std::span<const unsigned char> source,
                             size_t copyBytes) {
  if (static_cast<SectorMode>(head.sectorMode) == SectorMode::kPerBlock) {
    std::vector<uint64_t> before;
    HashEachSector(source, before);
    return SectorSourceChecksum(before);
  }
  const uint64_t copySum = Checksum64(source.data(), copyBytes);
  return Checksum64(source.data() + copyBytes, source.size() - copyBytes, copySum);
}

// Past the kept audio the pass reads silence, whatever the file holds there. With 1000 bytes of
// audio, 300 bytes from position 900 are 100 from the file and 200 of silence.
void ReadPassSource(const JournalHead& head, PosixFile& file, int64_t position,
                    std::span<unsigned char> to) {
  const int64_t audioBytes = head.state.frames * head.bytesPerFrame;
  const auto fromFile = static_cast<size_t>(
      std::clamp<int64_t>(audioBytes - position, 0, static_cast<int64_t>(to.size())));
  file.ReadAt(head.state.dataOffset + position, to.data(), fromFile);
  std::fill(to.begin() + static_cast<std::ptrdiff_t>(fromFile), to.end(),
            head.state.format.Format().SilenceByte());
}

std::vector<unsigned char> PassSource(const JournalHead& head, PosixFile& file, int64_t position,
                                      size_t bytes) {
  std::vector<unsigned char> source(bytes);
  ReadPassSource(head, file, position, source);
  return source;
}

std::vector<unsigned char> StepBlockSource(const JournalHead& head, PosixFile& file,
                                           PassBackup& backup, int64_t block) {
  if (block < 0) return {};  // a step without blocks (a pass of no frames)
  const int64_t position = block * head.passBlockFrames * int64_t{head.bytesPerFrame};
  std::vector<unsigned char> source = PassSource(
      head, file, position, static_cast<size_t>(BlockFrames(head, block) * head.bytesPerFrame));
  // Laid over the file's bytes after they are read, because earlier steps may have written over
  // parts of this source that the backup still holds.
  backup.Overlay(position, source);
  return source;
}

namespace {
// A range's checksum chains those of its pieces, of a megabyte each.
constexpr int64_t kPiece = 1 << 20;
}  // namespace

// Reads 2.5 MiB as pieces of 1, 1 and 0.5 MiB, each sum seeding the next, so the memory use stays
// at one piece.
uint64_t ChecksumOfRange(const std::function<void(int64_t, std::span<unsigned char>)>& read,
                         int64_t position, int64_t bytes) {
  std::vector<unsigned char> piece(static_cast<size_t>(std::clamp<int64_t>(bytes, 0, kPiece)));
  uint64_t sum = 0;
  for (int64_t done = 0; done < bytes; done += kPiece) {
    const auto n = static_cast<size_t>(std::min(kPiece, bytes - done));
    read(position + done, std::span(piece).first(n));
    sum = Checksum64(piece.data(), n, sum);
  }
  // An empty range gives the checksum of no bytes, not the initial 0, so it equals a plain
  // Checksum64 of nothing.
  return bytes > 0 ? sum : Checksum64(nullptr, 0);
}

uint64_t ChecksumOfRange(PosixFile& file, int64_t position, int64_t bytes) {
  return ChecksumOfRange(
      [&file](int64_t at, std::span<unsigned char> to) { file.ReadAt(at, to.data(), to.size()); },
      position, bytes);
}

// Cuts at the same piece boundaries as the reading version, so that sums of bytes in memory and of
// the same bytes in a file can be compared.
uint64_t ChecksumOfRange(std::span<const unsigned char> bytes) {
  const auto size = static_cast<int64_t>(bytes.size());
  uint64_t sum = 0;
  for (int64_t done = 0; done < size; done += kPiece) {
    sum = Checksum64(bytes.data() + done, static_cast<size_t>(std::min(kPiece, size - done)), sum);
  }
  return size > 0 ? sum : Checksum64(nullptr, 0);
}

// Fixed width, 16 digits and a dash, so no inode's prefix is the beginning of another's.
std::string JournalPrefixOf(uint64_t inode) {
  char prefix[24];
  std::snprintf(prefix, sizeof prefix, "%016" PRIx64 "-", inode);
  return prefix;
}

// Adds the file system to the inode's prefix, so journals can be found by inode alone or by both.
std::string JournalStemOf(const FileIdentity& identity) {
  char stem[48];
  std::snprintf(stem, sizeof stem, "%s%016" PRIx64 "-", JournalPrefixOf(identity.inode).c_str(),
                identity.fileSystem);
  return stem;
}

std::string JournalNameOf(const FileIdentity& identity) {
  const JournalIdentity stored = JournalIdentity::Of(identity);
  // The device number is left out: a disk mounted again under another one keeps its journals.
  const uint64_t rest = Checksum64(&stored.generation, sizeof stored - 3 * sizeof(uint64_t));
  char name[80];
  std::snprintf(name, sizeof name, "%s%016" PRIx64 ".journal", JournalStemOf(identity).c_str(),
                rest);
  return name;
}

}  // namespace quorvel
