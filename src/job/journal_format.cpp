// SPDX-License-Identifier: MIT
#include "job/journal_format.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>

#include "platform/checksum.h"

namespace quorvel {
namespace {

// Computes where each part of an edit's journal lies, turns a metadata layout into bytes and back,
// and decides whether a head or a record read from disk can be used. The parts follow one another:
// head and path, two record slots from the next page boundary, the stored layout, the table of
// sector hashes; each offset is derived from the one before it. A head read from disk has to pass
// HeadIsSane before the other functions are used on it, since they calculate with its fields
// unchecked.
constexpr uint64_t kRecordSeed = 0x5265636F72640002ULL;
constexpr uint32_t kMaxPathBytes = 65536;
constexpr int64_t kFinishedAudioBytes = 64 * 1024;
constexpr int64_t kWrittenSampleBytes = 4096;
// The metadata twice over (what stays before the audio may move after it) with the header.
constexpr int64_t kMaxLayoutBytes = 2 * kMaxMetadataBytes + (int64_t{1} << 20);

// For a value of at least 0 and a positive unit: with unit 4096, 5000 gives 9095 / 4096 * 4096 =
// 8192, while 4096 stays 4096.
int64_t RoundUp(int64_t value, int64_t unit) {
  return (value + unit - 1) / unit * unit;
}

}  // namespace

JournalIdentity JournalIdentity::Of(const FileIdentity& identity) {
  // Zeroed first, so that `unused` has fixed bytes too: JournalNameOf and HeadChecksum hash the
  // raw struct, and stray bytes would give one file several names.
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

int64_t SlotBase(const JournalHead& head) {
  return RoundUp(head.headBytes, kJournalPage);
}

int64_t SlotAt(const JournalHead& head, int slot) {
  return SlotBase(head) + slot * static_cast<int64_t>(head.slotBytes);
}

uint64_t HeadChecksum(JournalHead head, const std::string& path) {
  // `head` is a copy, so the caller's checksum field stays as it is. The struct's checksum seeds
  // that of the path, which ties the two together.
  head.checksum = 0;
  return Checksum64(path.data(), path.size(), Checksum64(&head, sizeof head));
}

uint64_t RecordChecksum(JournalRecord record, uint64_t copyChecksum) {
  record.checksum = 0;
  // Seeding with the copy's checksum lets one stored value cover both: a whole record next to a
  // half-written copy fails too.
  return Checksum64(&record, sizeof record, copyChecksum ^ kRecordSeed);
}

namespace {

void PutU64(std::vector<unsigned char>& bytes, uint64_t value) {
  // Lowest byte first, whatever the machine's own order: 0x0102 is stored as 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

bool TakeU64(const std::vector<unsigned char>& bytes, size_t& at, uint64_t& value) {
  // `at` never passes the end, so the subtraction can't wrap. On failure neither `at` nor `value`
  // has changed.
  if (bytes.size() - at < 8) return false;
  value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  at += 8;
  return true;
}

}  // namespace

std::vector<unsigned char> SerializeLayout(const MetadataLayout& layout) {
  std::vector<unsigned char> bytes;
  // The order is the format: the count, then position, size and bytes of each write, then the
  // final size and chunksBefore. ParseLayout reads the same order, so the two must change
  // together.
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

std::optional<MetadataLayout> ParseLayout(const std::vector<unsigned char>& bytes) {
  MetadataLayout layout;
  size_t at = 0;
  uint64_t count = 0;
  // Each write takes at least 16 bytes for its position and size, so a larger count is refused
  // before the loop: 40 bytes can't hold 3 writes.
  if (!TakeU64(bytes, at, count) || count > bytes.size() / 16) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t position = 0;
    uint64_t size = 0;
    if (!TakeU64(bytes, at, position) || !TakeU64(bytes, at, size)) return std::nullopt;
    // Compared with what is left rather than as `at + size`, which could wrap for a huge stored
    // size.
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
  // Bytes left over after the last field also mean that this is no layout.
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

bool IsOtherJournalVersion(const std::array<char, 8>& magic) {
  // Only the last byte, the format number, may differ. This build's own magic gives false, and so
  // does one that differs in an earlier byte.
  return std::equal(magic.begin(), magic.end() - 1, kHeadMagic.begin()) &&
         magic.back() != kHeadMagic.back();
}

int64_t TableAt(const JournalHead& head) {
  return LayoutAt(head) + head.layoutBytes;
}

int64_t PassSectors(const JournalHead& head) {
  // Rounded up: a last sector that the audio fills only in part counts as one.
  return (PassFrames(head) * head.bytesPerFrame + kSectorBytes - 1) / kSectorBytes;
}

int64_t FirstSectorOf(const JournalHead& head, int64_t block) {
  return block * head.passBlockFrames * int64_t{head.bytesPerFrame} / kSectorBytes;
}

int64_t SectorsOf(const JournalHead& head, int64_t block) {
  return (BlockFrames(head, block) * head.bytesPerFrame + kSectorBytes - 1) / kSectorBytes;
}

size_t DiskSplitOf(const JournalHead& head) {
  // The outer remainder matters when the audio starts on a sector boundary: the inner expression
  // is then kSectorBytes, which has to become 0. An offset 44 bytes past a boundary gives
  // kSectorBytes - 44.
  return static_cast<size_t>((kSectorBytes - head.state.dataOffset % kSectorBytes) % kSectorBytes);
}

namespace {

bool SectorModeIsSane(const JournalHead& head) {
  const auto mode = static_cast<SectorMode>(head.sectorMode);
  if (mode == SectorMode::kCopies) return head.tableBytes == 0;
  // The cast accepts any stored number, so values outside the enum are turned away here.
  if (mode != SectorMode::kPerBlock && mode != SectorMode::kTable) return false;
  // Sector hashes are for a scaling whose audio stays where it is, hence the data offset must
  // already be the canonical one that a rewrite moves audio to.
  const bool fits = head.rewrite && head.scale &&
                    head.state.dataOffset == CanonicalDataOffsetOf(head.state.header) &&
                    SectorHashesFit(head.state.format.Format(), head.state.dataOffset,
                                    int64_t{head.passBlockFrames} * head.bytesPerFrame);
  const int64_t table =
      mode == SectorMode::kTable ? PassSectors(head) * static_cast<int64_t>(sizeof(SectorHash)) : 0;
  // A table goes with syncing and per-block hashes go without it; a head that mixes them is
  // refused, as is a table that isn't exactly one hash per sector of the pass.
  return fits && head.tableBytes == table && (mode == SectorMode::kTable) == (head.syncing != 0);
}

}  // namespace

bool HeadIsSane(const JournalHead& head, int64_t journalSize) {
  // The format is checked before its frame size is asked for. The last line wants journalBytes to
  // equal both the sum of the parts and the real size, so a journal cut short or grown is refused.
  return head.magic == kHeadMagic && head.stateBytes == sizeof(WavFile::EditState) &&
         head.pathBytes > 0 && head.pathBytes <= kMaxPathBytes &&
         head.headBytes == sizeof(JournalHead) + head.pathBytes &&
         head.slotBytes >= sizeof(JournalRecord) && head.passBlockFrames > 0 &&
         IsTakenFormat(head.state.format.Format()) &&
         head.bytesPerFrame == head.state.format.Format().BytesPerFrame() &&
         head.state.frames >= 0 && head.padFrames >= 0 &&
         head.state.dataOffset >= CanonicalDataOffsetOf(head.state.header) &&
         head.witnessBlock >= -1 && head.witnessBlock * head.passBlockFrames < PassFrames(head) &&
         head.layoutBytes >= 0 && head.layoutBytes <= kMaxLayoutBytes &&
         head.state.frames < (int64_t{1} << 48) && head.tableBytes >= 0 && SectorModeIsSane(head) &&
         head.journalBytes == TableAt(head) + head.tableBytes && head.journalBytes == journalSize;
}

int64_t PassFrames(const JournalHead& head) {
  return static_cast<int64_t>(head.state.frames) + head.padFrames;
}

int64_t BlockFrames(const JournalHead& head, int64_t block) {
  // With 2500 frames in blocks of 1000, blocks 0 and 1 have 1000, block 2 has 500, and block 3,
  // past the end, has 0 instead of a negative count.
  return std::clamp<int64_t>(PassFrames(head) - block * head.passBlockFrames, 0,
                             head.passBlockFrames);
}

std::pair<int64_t, size_t> FinishedAudioRange(const JournalHead& head) {
  // A rewrite leaves the audio at the canonical offset; without one it stays where it was read.
  const int64_t start =
      head.rewrite ? CanonicalDataOffsetOf(head.state.header) : head.state.dataOffset;
  const int64_t end = start + PassFrames(head) * head.bytesPerFrame;
  const int64_t bytes = std::min(end - start, kFinishedAudioBytes);
  return {end - bytes, static_cast<size_t>(bytes)};
}

int64_t SampledBlockBefore(int64_t block) {
  // Blocks 1 to 16 give 0, blocks 17 to 32 give 16: the result lies before `block`, so it is
  // already written.
  return (block - 1) / 16 * 16;
}

std::pair<int64_t, size_t> WrittenRange(const JournalHead& head, int64_t block) {
  // The end assumes a full block. Those that SampledBlockBefore names are full, as another block
  // follows them.
  const int64_t end = CanonicalDataOffsetOf(head.state.header) +
                      (block + 1) * head.passBlockFrames * int64_t{head.bytesPerFrame};
  const int64_t bytes =
      std::min(BlockFrames(head, block) * head.bytesPerFrame, kWrittenSampleBytes);
  return {end - bytes, static_cast<size_t>(bytes)};
}

std::optional<ResumePoint> ReadSlot(PosixFile& journal, const JournalHead& head, int slot,
                                    uint64_t& sequence) {
  const int64_t at = SlotAt(head, slot);
  JournalRecord record{};
  journal.ReadAt(at, &record, sizeof record);
  // HeadIsSane has made slotBytes at least the size of a record, so the difference can't wrap; the
  // limit keeps a garbage copyBytes from sizing the buffer below.
  if (record.magic != kRecordMagic || record.copyBytes > head.slotBytes - sizeof record) {
    return std::nullopt;
  }
  ResumePoint point;
  point.copy.resize(record.copyBytes);
  journal.ReadAt(at + static_cast<int64_t>(sizeof record), point.copy.data(), point.copy.size());
  if (RecordChecksum(record, Checksum64(point.copy.data(), point.copy.size())) != record.checksum) {
    return std::nullopt;  // torn: the other slot holds the record before it
  }
  // Only kBlock depends on this; a pass without frames has no valid block at all.
  const bool blockValid =
      record.block >= 0 && record.block * head.passBlockFrames < PassFrames(head);
  switch (static_cast<EditStage>(record.stage)) {
    case EditStage::kStarted:
    case EditStage::kFinishing:
      break;
    case EditStage::kBlock:
      if (!head.rewrite || !blockValid) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  point.stage = static_cast<EditStage>(record.stage);
  point.block = record.block;
  point.sourceChecksum = record.sourceChecksum;
  point.writtenChecksum = record.writtenChecksum;
  // Set only for a valid record, so a caller must not use it after nullopt.
  sequence = record.sequence;
  return point;
}

uint64_t ChecksumOfRange(PosixFile& file, int64_t position, int64_t bytes) {
  constexpr int64_t kPiece = 1 << 20;
  std::vector<unsigned char> piece(static_cast<size_t>(std::clamp<int64_t>(bytes, 0, kPiece)));
  uint64_t sum = 0;
  for (int64_t done = 0; done < bytes; done += kPiece) {
    const auto n = static_cast<size_t>(std::min(kPiece, bytes - done));
    file.ReadAt(position + done, piece.data(), n);
    // Each piece is seeded with the sum so far, so the result depends on kPiece: another piece
    // size would no longer match stored checksums of ranges over 1 MiB.
    sum = Checksum64(piece.data(), n, sum);
  }
  return bytes > 0 ? sum : Checksum64(nullptr, 0);
}

std::string JournalPrefixOf(uint64_t inode) {
  char prefix[24];
  // Padded to 16 digits, so that no inode's prefix can begin another's: 0x2a gives
  // 000000000000002a and a dash.
  std::snprintf(prefix, sizeof prefix, "%016" PRIx64 "-", inode);
  return prefix;
}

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
