// SPDX-License-Identifier: MIT
// Undo: a whole edit of every kind keeps its record, and the undo gives back the file as it was,
// byte for byte; a file that changed since its edit is refused untouched; the store keeps within
// its space by dropping the oldest runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "job/edit_journal.h"
#include "job/edit_runner.h"
#include "job/trim_job.h"
#include "job/undo_keeper.h"
#include "job/undo_restore.h"
#include "job/undo_store.h"
#include "platform/checksum.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using test::FormatFile;
using test::FormatLayout;

constexpr int64_t kLeadingZeros = 1001;
constexpr int64_t kToneFrames = 36000;  // 4.5 s at 8 kHz: both 2-second windows fit
constexpr int64_t kTrailingZeros = 777;
constexpr int64_t kMegabyte = int64_t{1} << 20;

// Silence, a tone at `level` of full scale, silence; a LIST chunk before the audio and `trailing`
// after it.
FormatFile SongOf(const FormatLayout& layout, double level, bool leadingSilence = true,
                  int64_t toneFrames = kToneFrames) {
  FormatFile file;
  file.layout = layout;
  auto add = [&file](const Bytes& more) {
    file.audio.insert(file.audio.end(), more.begin(), more.end());
  };
  if (leadingSilence) add(test::SilentAudio(layout, kLeadingZeros));
  add(test::ToneAudio(layout, toneFrames, level));
  add(test::SilentAudio(layout, kTrailingZeros));
  file.listBytes = leadingSilence ? 12 : 0;
  // An odd tag chunk with its pad byte, then stray bytes that no chunk holds.
  file.trailing = {'i', 'd', '3', ' ', 5, 0, 0, 0, 'I', 'D', '3', 4, 0, 0, 7, 7, 7};
  return file;
}

FileIdentity IdentityOf(const std::string& path) {
  PosixFile file;
  file.OpenForReading(path);
  return file.Identity();
}

// The job's edit of the file with its undo kept: the analysis, the keeper begun on its plan, the
// edit itself, the keeper completed.
struct KeptEdit {
  std::string unavailable;  // why it can't be undone; empty when it can
  UndoAudio audio = UndoAudio::kInPlace;
  std::string name;
};

KeptEdit EditKeepingUndo(const std::string& path, const TrimSettings& settings, UndoStore& store,
                         UndoRun run, int32_t blockLimit = 0) {
  test::RecordingHost host;
  TrimJob job(host);
  job.SetPassBlockLimit(blockLimit);
  KeptEdit kept;
  if (!job.AnalyzeFile(path, settings)) {
    ADD_FAILURE() << "refused: " << job.Refusal();
    return kept;
  }
  const UndoEditShape shape =
      ShapeOfEdit(job.Wav(), job.Plan(), static_cast<int64_t>(fs::file_size(path)));
  kept.audio = UndoAudioOf(shape);
  UndoKeeper::Begun begun = UndoKeeper::Begin(store, path, IdentityOf(path), shape, run,
                                              "a test edit", settings.safeAgainstPowerLoss);
  job.ApplyPlan();
  if (!begun.keeper) {
    kept.unavailable = begun.unavailable;
    return kept;
  }
  kept.unavailable = begun.keeper->Complete();
  kept.name = begun.keeper->Name();
  return kept;
}

TrimSettings Settings(const test::EditChoices& choices) {
  return test::EditSettings(choices);
}

FormatLayout Layout(SampleKind kind, int32_t bytes, int32_t channels, bool extensible = false,
                    bool rf64 = false) {
  FormatLayout layout;
  layout.kind = kind;
  layout.bytesPerSample = bytes;
  layout.channels = channels;
  layout.sampleRate = 8000;
  layout.extensible = extensible;
  layout.rf64 = rf64;
  return layout;
}

const FormatLayout kS16 = Layout(SampleKind::kSignedInt, 2, 2);

struct UndoCase {
  const char* name;
  FormatLayout layout;
  double level;  // of the tone: 0.4 is raised by a normalization to -3 dB, 0.95 lowered
  test::EditChoices edit;
  UndoAudio audio;  // how its audio comes back: by the rule of docs/undo.md
  bool leadingSilence = true;
  int32_t blockLimit = 0;
};

void PrintTo(const UndoCase& c, std::ostream* out) {
  *out << c.name;
}

const UndoCase kCases[] = {
    {"TrimTruncate", kS16, 0.4, {.truncate = true}, UndoAudio::kInPlace},
    {"TrimKeepingTheTail", kS16, 0.4, {}, UndoAudio::kInPlace},
    {"TrimWithTags", kS16, 0.4, {.truncate = true, .keepMetadata = true}, UndoAudio::kInPlace},
    {"Compact", kS16, 0.4, {.compact = true, .truncate = true}, UndoAudio::kMoved},
    // Blocks of 256 frames against a shift of 4 024 bytes (1001 frames and the LIST chunk): each
    // block is written back over its own place.
    {"CompactOverItsOwnPlace", kS16, 0.4, {.compact = true}, UndoAudio::kMoved, true, 2048},
    {"CompactPadded",
     kS16,
     0.4,
     {.compact = true, .truncate = true, .endSilence = 3, .track2352 = true},
     UndoAudio::kMoved},
    {"CompactWithTags",
     kS16,
     0.4,
     {.compact = true, .truncate = true, .endSilence = 2, .keepMetadata = true},
     UndoAudio::kMoved},
    {"PadOnly",
     kS16,
     0.4,
     {.truncate = true, .endSilence = 5, .track2352 = true},
     UndoAudio::kInPlace},
    {"NormalizeUpInPlace", kS16, 0.4, {.normalize = true}, UndoAudio::kInverted, false},
    {"NormalizeUpInPlaceSmallBlocks",
     kS16,
     0.4,
     {.normalize = true},
     UndoAudio::kInverted,
     false,
     1000},
    {"NormalizeUpMoved", kS16, 0.4, {.truncate = true, .normalize = true}, UndoAudio::kInverted},
    {"NormalizeUpMovedSmallBlocks",
     kS16,
     0.4,
     {.normalize = true, .endSilence = 1},
     UndoAudio::kInverted,
     true,
     512},
    {"NormalizeDown", kS16, 0.95, {.truncate = true, .normalize = true}, UndoAudio::kKept},
    {"NormalizeDownWithTags",
     kS16,
     0.95,
     {.compact = true, .normalize = true, .keepMetadata = true},
     UndoAudio::kKept},
    {"Everything",
     kS16,
     0.4,
     {.compact = true,
      .truncate = true,
      .normalize = true,
      .endSilence = 2,
      .track2352 = true,
      .keepMetadata = true},
     UndoAudio::kInverted},
    {"EverythingSynced",
     kS16,
     0.4,
     {.compact = true, .truncate = true, .normalize = true, .endSilence = 2, .syncing = true},
     UndoAudio::kInverted},
    {"U8NormalizeUp",
     Layout(SampleKind::kUnsignedInt, 1, 1),
     0.4,
     {.truncate = true, .normalize = true},
     UndoAudio::kInverted},
    {"U8NormalizeDown",
     Layout(SampleKind::kUnsignedInt, 1, 2),
     0.95,
     {.normalize = true},
     UndoAudio::kKept},
    {"S24NormalizeUp",
     Layout(SampleKind::kSignedInt, 3, 2),
     0.4,
     {.truncate = true, .normalize = true},
     UndoAudio::kInverted},
    {"S24ExtensibleSixChannels",
     Layout(SampleKind::kSignedInt, 3, 6, true),
     0.4,
     {.compact = true, .truncate = true, .normalize = true},
     UndoAudio::kInverted},
    {"S32NormalizeUp",
     Layout(SampleKind::kSignedInt, 4, 2),
     0.4,
     {.normalize = true, .endSilence = 3},
     UndoAudio::kInverted},
    {"S32NormalizeDown",
     Layout(SampleKind::kSignedInt, 4, 1),
     0.95,
     {.truncate = true, .normalize = true},
     UndoAudio::kKept},
    {"F32Normalize",
     Layout(SampleKind::kFloat, 4, 2),
     0.4,
     {.truncate = true, .normalize = true},
     UndoAudio::kKept},
    {"F64Compact",
     Layout(SampleKind::kFloat, 8, 1),
     0.4,
     {.compact = true, .truncate = true},
     UndoAudio::kMoved},
    {"Rf64NormalizeUp",
     Layout(SampleKind::kSignedInt, 2, 2, false, true),
     0.4,
     {.truncate = true, .normalize = true, .track2352 = true},
     UndoAudio::kInverted},
    {"Rf64TrimWithTags",
     Layout(SampleKind::kSignedInt, 3, 2, true, true),
     0.4,
     {.truncate = true, .keepMetadata = true},
     UndoAudio::kInPlace},
    // Fades at the cuts: the faded frames come back from the record.
    {"TrimWithFades", kS16, 0.4, {.truncate = true, .fade = 20}, UndoAudio::kInPlace},
    {"CompactWithFades", kS16, 0.4, {.compact = true, .fade = 20}, UndoAudio::kMoved},
    {"RaiseMovedWithFadesSmallBlocks",
     kS16,
     0.4,
     {.truncate = true, .normalize = true, .fade = 20},
     UndoAudio::kInverted,
     true,
     100},
    {"RaiseInPlaceWithAFadeOut",
     kS16,
     0.4,
     {.normalize = true, .fade = 20},
     UndoAudio::kInverted,
     false},
    {"LowerWithFades",
     kS16,
     0.95,
     {.compact = true, .normalize = true, .fade = 20},
     UndoAudio::kKept},
    {"S24RaiseWithFadesAndTags",
     Layout(SampleKind::kSignedInt, 3, 2),
     0.4,
     {.compact = true, .normalize = true, .keepMetadata = true, .fade = 20},
     UndoAudio::kInverted},
};

class UndoTest : public testing::Test {
 protected:
  void SetUp() override { test::ClearJournals(); }
  void TearDown() override { test::ClearJournals(); }

  std::vector<std::string> UndoFolderNames() const {
    std::vector<std::string> names;
    if (!fs::exists(UndoDirectory())) return names;
    for (const auto& entry : fs::directory_iterator(UndoDirectory())) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  test::TempDir dir_;
  UndoStore store_{2048 * kMegabyte};
};

class EveryEdit : public UndoTest, public testing::WithParamInterface<UndoCase> {};

TEST_P(EveryEdit, TheUndoGivesBackTheOriginalBytes) {
  const UndoCase& c = GetParam();
  const std::string path =
      dir_.Write("song.wav", SongOf(c.layout, c.level, c.leadingSilence).Bytes());
  const Bytes original = test::ReadFileBytes(path);
  const KeptEdit kept =
      EditKeepingUndo(path, test::EditSettings(c.edit), store_, UndoRun::Next(), c.blockLimit);
  ASSERT_EQ(kept.unavailable, "");
  EXPECT_EQ(kept.audio, c.audio);
  const Bytes edited = test::ReadFileBytes(path);
  ASSERT_NE(edited, original) << "the edit changed nothing";

  const RestoreResult result = UndoLatestEdit(path, store_, c.edit.syncing);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRestored) << result.reason;
  EXPECT_EQ(test::ReadFileBytes(path), original);
  EXPECT_EQ(result.record.summary, "a test edit");
  if (c.edit.fade > 0) {
    EXPECT_TRUE(result.record.HasFades()) << "the edit faded nothing";
  }
  EXPECT_TRUE(UndoFolderNames().empty()) << "the record is used up";
  EXPECT_TRUE(PendingRestoreJournals().empty()) << "the journal is gone";
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kNothingKept);
  EXPECT_EQ(test::ReadFileBytes(path), original);
}

INSTANTIATE_TEST_SUITE_P(Edits, EveryEdit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UndoCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- What an edit keeps ----

UndoEditShape ScalingShape(SampleKind kind, int64_t gain) {
  UndoEditShape shape;
  shape.format = {kind, kind == SampleKind::kFloat ? 4 : 2, 2};
  shape.rewrite = true;
  shape.scale = true;
  shape.gain = gain;
  return shape;
}

TEST(UndoKeeping, AScalingKeepsTheSamplesExactlyWhenItsInverseCantGiveThemBack) {
  EXPECT_EQ(UndoAudioOf(ScalingShape(SampleKind::kSignedInt, 8191)), UndoAudio::kKept);
  EXPECT_EQ(UndoAudioOf(ScalingShape(SampleKind::kSignedInt, 8192)), UndoAudio::kInverted);
  EXPECT_EQ(UndoAudioOf(ScalingShape(SampleKind::kUnsignedInt, 8191)), UndoAudio::kKept);
  EXPECT_EQ(UndoAudioOf(ScalingShape(SampleKind::kUnsignedInt, 8192)), UndoAudio::kInverted);
  EXPECT_EQ(UndoAudioOf(ScalingShape(SampleKind::kFloat, 1 << 20)), UndoAudio::kKept);
  UndoEditShape moved = ScalingShape(SampleKind::kSignedInt, 4000);
  moved.scale = false;
  EXPECT_EQ(UndoAudioOf(moved), UndoAudio::kMoved);
  moved.rewrite = false;
  EXPECT_EQ(UndoAudioOf(moved), UndoAudio::kInPlace);
}

TEST(UndoKeeping, TheBlocksAreThePassesOwnOrAnEvenPartOfThem) {
  EXPECT_EQ(UndoBlockFrames(262144, 4), 262144) << "1 MiB of CD audio";
  EXPECT_EQ(UndoBlockFrames(262144 + 2, 4), 131073) << "1 MiB and 8 bytes: halved once";
  EXPECT_EQ(UndoBlockFrames(262144, 8), 131072);
  EXPECT_EQ(UndoBlockFrames(8 * 262144, 256), 4096);
  EXPECT_EQ(UndoBlockFrames(3 * 16384, 4), 3 * 16384);
  EXPECT_EQ(UndoBlockFrames(1001, 2048), 1001) << "an odd count is not split";
}

TEST_F(UndoTest, TheRecordSaysWhatTheEditDidAndWhatItTakes) {
  const std::string path = dir_.Write("song.wav", SongOf(kS16, 0.4).Bytes());
  const int64_t size = static_cast<int64_t>(fs::file_size(path));
  const UndoRun run = UndoRun::Next();
  const KeptEdit kept = EditKeepingUndo(path, Settings({.truncate = true}), store_, run);
  ASSERT_EQ(kept.unavailable, "");
  const std::vector<ListedUndoRecord> records = ReadableUndoRecords();
  ASSERT_EQ(records.size(), 1u);
  const UndoRecord& record = records[0].record;
  EXPECT_EQ(records[0].name, kept.name);
  EXPECT_EQ(record.path, fs::canonical(path).string());
  EXPECT_EQ(record.summary, "a test edit");
  EXPECT_EQ(record.head.run, run.id);
  EXPECT_EQ(record.head.originalSize, size);
  EXPECT_EQ(record.head.editedSize, static_cast<int64_t>(fs::file_size(path)));
  EXPECT_EQ(record.head.identity.inode, IdentityOf(path).inode);
  // The header, the LIST chunk and the leading silence before the audio; the trailing silence,
  // the tag chunk and the stray bytes after it.
  const int64_t dataOffset = 44 + 8 + 12;
  EXPECT_EQ(record.head.audioAt, dataOffset + kLeadingZeros * 4);
  EXPECT_EQ(record.head.prefixBytes, record.head.audioAt);
  EXPECT_EQ(record.head.audioBytes, kToneFrames * 4);
  EXPECT_EQ(record.head.suffixBytes, kTrailingZeros * 4 + 17);
  EXPECT_LT(record.head.recordBytes, 64 * 1024) << "the audio itself is not kept";
  // The silence it keeps lies in holes (this file system has them): the disk holds only the
  // header, the tag chunk and the stray bytes after it, a page or two each.
  EXPECT_LE(records[0].space, 4 * 4096);
}

// The edit run as the job runs it, with the keeper told about the pass: the record holds the
// checksums of every block the pass wrote (and for kept samples read), as the file holds them.
struct ObservedCase {
  const char* name;
  double level;
  test::EditChoices edit;
  UndoAudio audio;
  int64_t toneFrames = kToneFrames;
};

class ObservedPass : public UndoTest, public testing::WithParamInterface<ObservedCase> {};

std::vector<uint64_t> BlockChecksums(const Bytes& bytes, int64_t at, int64_t length,
                                     int64_t blockBytes) {
  std::vector<uint64_t> sums;
  for (int64_t start = 0; start < length; start += blockBytes) {
    const int64_t n = std::min(blockBytes, length - start);
    sums.push_back(Checksum64(bytes.data() + at + start, static_cast<size_t>(n)));
  }
  return sums;
}

TEST_P(ObservedPass, TellsTheKeeperWhatItReadAndWrote) {
  const ObservedCase& c = GetParam();
  const TrimSettings settings = Settings(c.edit);
  const Bytes song = SongOf(kS16, c.level, true, c.toneFrames).Bytes();
  const std::string path = dir_.Write("song.wav", song);
  const std::string twin = dir_.Write("twin.wav", song);
  test::RecordingHost host;
  TrimJob job(host);
  job.SetPassBlockLimit(4096);
  ASSERT_TRUE(job.AnalyzeFile(twin, settings));
  const TrimPlan plan = job.Plan();
  const UndoEditShape shape = ShapeOfEdit(job.Wav(), plan, static_cast<int64_t>(song.size()));
  ASSERT_EQ(UndoAudioOf(shape), c.audio);
  job.ApplyPlan();

  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  wav.SkipStart(plan.startCut);
  wav.CutEnd(plan.EndCut());
  if (plan.edit.scale) {
    ASSERT_TRUE(wav.NeedsNormalization(NormalizeLevels()[settings.normalizeLevel]));
  }
  UndoKeeper::Begun begun =
      UndoKeeper::Begin(store_, path, IdentityOf(path), shape, UndoRun::Next(), "observed", false);
  ASSERT_NE(begun.keeper, nullptr) << begun.unavailable;
  std::unique_ptr<EditJournal> journal = EditJournal::Begin(path, wav, plan.edit, false);
  CarryOutEdit(wav, *journal, ResumePoint{}, {}, &begun.keeper->PassObserver());
  const Bytes edited = test::ReadFileBytes(path);
  EXPECT_EQ(edited, test::ReadFileBytes(twin)) << "the edit is the job's";

  ASSERT_EQ(begun.keeper->Complete(), "");
  const UndoHead& head = begun.keeper->Record().head;
  EXPECT_EQ(head.blockBytes, int64_t{plan.edit.passBlockFrames} * 4) << "the pass's own blocks";
  EXPECT_EQ(begun.keeper->Record().editedBlocks,
            BlockChecksums(edited, head.editedAudioAt, head.audioBytes, head.blockBytes));
  if (c.audio == UndoAudio::kKept) {
    EXPECT_EQ(begun.keeper->Record().originalBlocks,
              BlockChecksums(song, head.audioAt, head.audioBytes, head.blockBytes));
  }
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(path), song);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ObservedPass,
    testing::Values(
        ObservedCase{"Compact", 0.4, {.compact = true}, UndoAudio::kMoved},
        ObservedCase{
            "NormalizeUp", 0.4, {.normalize = true, .endSilence = 2}, UndoAudio::kInverted},
        ObservedCase{
            "NormalizeDown", 0.95, {.truncate = true, .normalize = true}, UndoAudio::kKept},
        // Many blocks of the pass's default size (1 MiB).
        ObservedCase{"LongNormalizeUp",
                     0.4,
                     {.compact = true, .normalize = true},
                     UndoAudio::kInverted,
                     (9 << 20) / 4}),
    [](const testing::TestParamInfo<ObservedCase>& param) {
      return std::string(param.param.name);
    });

// The job's own edit with its undo (as a run gives it a store): the record takes the journal's
// checksum of each block where the journal has one, and the undo gives the file back.
struct JobCase {
  const char* name;
  double level;
  test::EditChoices edit;
  UndoDigest digest;  // by the journal's kind of record: copies for a compaction, sector hashes
                      // for a scaling in place, none for a synced one
  bool leadingSilence = true;
};

void PrintTo(const JobCase& c, std::ostream* out) {
  *out << c.name;
}

class ThroughTheJob : public UndoTest, public testing::WithParamInterface<JobCase> {};

TEST_P(ThroughTheJob, TheRecordTakesTheJournalsChecksumsAndTheUndoGivesTheFileBack) {
  const JobCase& c = GetParam();
  const Bytes song = SongOf(kS16, c.level, c.leadingSilence, (3 << 20) / 4).Bytes();
  const std::string path = dir_.Write("song.wav", song);
  test::RecordingHost host;
  TrimJob job(host);
  job.SetUndo(&store_, UndoRun::Next());
  job.ProcessFile(path, test::EditSettings(c.edit));
  ASSERT_EQ(host.results.at(0).undo, UndoKeeping::kKept) << host.results.at(0).undoUnavailable;
  const std::vector<ListedUndoRecord> records = ReadableUndoRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(static_cast<UndoDigest>(records[0].record.head.digest), c.digest);
  EXPECT_GT(records[0].record.head.blockCount, 2);
  const Bytes edited = test::ReadFileBytes(path);

  // A sample of the first block changed: refused, whatever the checksum is of.
  Bytes changed = edited;
  changed[static_cast<size_t>(records[0].record.head.editedAudioAt) + 1000] ^= 4;
  test::WriteFileBytes(path, changed);
  EXPECT_EQ(UndoLatestEdit(path, store_, false).reason,
            "the file has changed since its edit (its audio)");
  EXPECT_EQ(test::ReadFileBytes(path), changed);

  test::WriteFileBytes(path, edited);
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(path), song);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ThroughTheJob,
    testing::Values(
        JobCase{"Compact", 0.4, {.compact = true, .truncate = true}, UndoDigest::kJournalCopies},
        JobCase{"CompactAndRaise",
                0.4,
                {.compact = true, .normalize = true, .endSilence = 3},
                UndoDigest::kJournalCopies},
        JobCase{"RaiseInPlace", 0.4, {.normalize = true}, UndoDigest::kJournalSectors, false},
        JobCase{"RaiseInPlaceSynced",
                0.4,
                {.normalize = true, .syncing = true},
                UndoDigest::kWritten,
                false},
        JobCase{"Lower", 0.95, {.compact = true, .normalize = true}, UndoDigest::kWritten},
        JobCase{"CompactAndRaiseWithFades",
                0.4,
                {.compact = true, .normalize = true, .fade = 5},
                UndoDigest::kJournalCopies}),
    [](const testing::TestParamInfo<JobCase>& param) { return std::string(param.param.name); });

TEST_F(UndoTest, TheSilenceItKeepsTakesNoDiskSpace) {
  FormatFile song;
  song.layout = kS16;
  for (const Bytes& part : {test::SilentAudio(kS16, 15000), test::ToneAudio(kS16, 36000, 0.4),
                            test::SilentAudio(kS16, 15000)}) {
    song.audio.insert(song.audio.end(), part.begin(), part.end());
  }
  const std::string path = dir_.Write("song.wav", song.Bytes());
  const Bytes original = test::ReadFileBytes(path);
  ASSERT_EQ(
      EditKeepingUndo(path, Settings({.compact = true, .truncate = true}), store_, UndoRun::Next())
          .unavailable,
      "");
  const std::vector<ListedUndoRecord> records = ReadableUndoRecords();
  ASSERT_EQ(records.size(), 1u);
  // 2 x 60 000 bytes of zeros kept: all but the pages they share with the header lie in holes.
  EXPECT_GT(records[0].record.head.recordBytes, 120000);
  EXPECT_LE(records[0].space, 4 * 4096);
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(path), original);
}

// ---- Refusals ----

struct Change {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* reason;
};

void Overwrite(const std::string& path, int64_t at, uint8_t value) {
  Bytes bytes = test::ReadFileBytes(path);
  bytes[static_cast<size_t>(at)] ^= value;
  test::WriteFileBytes(path, bytes);
}

class ChangedSinceItsEdit : public UndoTest, public testing::WithParamInterface<Change> {};

TEST_P(ChangedSinceItsEdit, IsRefusedAndNothingIsWritten) {
  const Change& change = GetParam();
  const std::string path = dir_.Write("song.wav", SongOf(kS16, 0.4).Bytes());
  const Bytes original = test::ReadFileBytes(path);
  const KeptEdit kept = EditKeepingUndo(
      path, Settings({.compact = true, .truncate = true, .normalize = true, .endSilence = 2}),
      store_, UndoRun::Next());
  ASSERT_EQ(kept.unavailable, "");
  change.make(path);
  const Bytes changed = test::ReadFileBytes(path);
  const RestoreResult result = UndoLatestEdit(path, store_, false);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRefused);
  EXPECT_EQ(result.reason, change.reason);
  EXPECT_EQ(test::ReadFileBytes(path), changed);
  EXPECT_EQ(UndoFolderNames(), std::vector<std::string>{kept.name}) << "the record is kept";
}

// The edited file: a 44-byte header, the scaled tone, 0.2 s of zeros (1 600 frames).
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedSinceItsEdit,
    testing::Values(
        Change{"OneByteMore",
               [](const std::string& path) {
                 std::ofstream(path, std::ios::app | std::ios::binary).put('x');
               },
               "the file has changed since its edit (its size)"},
        Change{"OneByteLess",
               [](const std::string& path) { fs::resize_file(path, fs::file_size(path) - 1); },
               "the file has changed since its edit (its size)"},
        Change{"AHeaderByte", [](const std::string& path) { Overwrite(path, 22, 1); },
               "the file has changed since its edit (its header)"},
        Change{"TheFirstSample", [](const std::string& path) { Overwrite(path, 44, 1); },
               "the file has changed since its edit (its audio)"},
        Change{"TheLastSample",
               [](const std::string& path) { Overwrite(path, 44 + kToneFrames * 4 - 1, 0x80); },
               "the file has changed since its edit (its audio)"},
        Change{"AnAppendedZero",
               [](const std::string& path) { Overwrite(path, 44 + kToneFrames * 4, 1); },
               "the file has changed since its edit (what follows its audio)"}),
    [](const testing::TestParamInfo<Change>& param) { return std::string(param.param.name); });

TEST_F(UndoTest, AFileReplacedSinceItsEditHasNothingToUndo) {
  const std::string path = dir_.Write("song.wav", SongOf(kS16, 0.4).Bytes());
  ASSERT_EQ(
      EditKeepingUndo(path, Settings({.truncate = true}), store_, UndoRun::Next()).unavailable, "");
  // Another file under the name: a copy of the edited one, on another inode.
  const Bytes edited = test::ReadFileBytes(path);
  fs::remove(path);
  test::WriteFileBytes(dir_.File("other.wav"), {1, 2, 3});  // takes the old inode, if any
  test::WriteFileBytes(path, edited);
  const RestoreResult result = UndoLatestEdit(path, store_, false);
  EXPECT_EQ(result.outcome, RestoreOutcome::kNothingKept);
  EXPECT_EQ(test::ReadFileBytes(path), edited);
}

TEST_F(UndoTest, ADamagedRecordIsRefusedAndNothingIsWritten) {
  const std::string path = dir_.Write("song.wav", SongOf(kS16, 0.4).Bytes());
  const KeptEdit kept =
      EditKeepingUndo(path, Settings({.truncate = true}), store_, UndoRun::Next());
  ASSERT_EQ(kept.unavailable, "");
  const Bytes edited = test::ReadFileBytes(path);
  const std::string recordPath = UndoDirectory() + "/" + kept.name;
  // A byte of the saved bytes (after the head's page): only their checksum tells.
  ::chmod(recordPath.c_str(), 0600);
  Overwrite(recordPath, 4096 + 100, 1);
  const RestoreResult result = UndoLatestEdit(path, store_, false);
  EXPECT_EQ(result.outcome, RestoreOutcome::kRefused);
  EXPECT_EQ(result.reason, "its undo record is damaged");
  EXPECT_EQ(test::ReadFileBytes(path), edited);
  // A byte of the head: the record no longer counts as one.
  Overwrite(recordPath, 4096 + 100, 1);
  Overwrite(recordPath, 8 + 40, 1);
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kNothingKept);
  EXPECT_EQ(test::ReadFileBytes(path), edited);
}

// ---- Several edits, the store's space ----

TEST_F(UndoTest, EachUndoTakesBackTheLatestEditThenTheOneBefore) {
  const std::string path = dir_.Write("song.wav", SongOf(kS16, 0.4).Bytes());
  const Bytes original = test::ReadFileBytes(path);
  ASSERT_EQ(EditKeepingUndo(path, Settings({}), store_, UndoRun::Next()).unavailable, "");
  const Bytes trimmed = test::ReadFileBytes(path);
  ASSERT_EQ(EditKeepingUndo(path, Settings({.compact = true, .truncate = true, .normalize = true}),
                            store_, UndoRun::Next())
                .unavailable,
            "");
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(path), trimmed);
  EXPECT_EQ(UndoLatestEdit(path, store_, false).outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(test::ReadFileBytes(path), original);
}

TEST_F(UndoTest, UndoOffKeepsNothingAndTheEditIsMade) {
  const std::string path = dir_.Write("song.wav", SongOf(kS16, 0.4).Bytes());
  const Bytes original = test::ReadFileBytes(path);
  UndoStore off(0);
  const KeptEdit kept = EditKeepingUndo(path, Settings({.truncate = true}), off, UndoRun::Next());
  EXPECT_EQ(kept.unavailable, "undo is off ([Safety] UndoSpace is 0)");
  EXPECT_NE(test::ReadFileBytes(path), original);
  EXPECT_TRUE(UndoFolderNames().empty());
}

// Each trim of this file keeps the head's page (no table: the audio stays as it is), the header
// with the silence it cuts, and the silence and the tag chunk after the audio.
constexpr int64_t kTrimRecordBytes = 4096 + 64 + 1001 * 4 + 777 * 4 + 17;

// A song whose trim keeps a record of exactly `recordBytes` (stray bytes after its tag chunk).
Bytes SongKeeping(int64_t recordBytes) {
  FormatFile song = SongOf(kS16, 0.4);
  song.trailing.resize(song.trailing.size() + static_cast<size_t>(recordBytes - kTrimRecordBytes),
                       5);
  return song.Bytes();
}

TEST_F(UndoTest, AnEditWhoseUndoDoesNotFitIsMadeAndSaysWhy) {
  const std::string path = dir_.Write("song.wav", SongKeeping(kMegabyte + 1));
  const Bytes original = test::ReadFileBytes(path);
  UndoStore small(kMegabyte);
  const KeptEdit kept = EditKeepingUndo(path, Settings({.truncate = true}), small, UndoRun::Next());
  EXPECT_EQ(kept.unavailable,
            "its undo would take 1.0 MB, and the 1 MB of [Safety] UndoSpace can't hold it");
  EXPECT_NE(test::ReadFileBytes(path), original);
  EXPECT_TRUE(UndoFolderNames().empty());
  // One byte less fits.
  const std::string fits = dir_.Write("fits.wav", SongKeeping(kMegabyte));
  EXPECT_EQ(EditKeepingUndo(fits, Settings({.truncate = true}), small, UndoRun::Next()).unavailable,
            "");
}

TEST_F(UndoTest, TheOldestRunsGoFirstAndNeverTheRunsOwnRecords) {
  constexpr int64_t kRecord = kMegabyte / 3;
  // The disk space a record takes (the store counts what its records take, and reserves a new
  // one's full length): one record's, measured.
  int64_t space = 0;
  {
    UndoStore scratch(kMegabyte);
    const std::string path = dir_.Write("scratch.wav", SongKeeping(kRecord));
    ASSERT_EQ(
        EditKeepingUndo(path, Settings({.truncate = true}), scratch, UndoRun::Next()).unavailable,
        "");
    space = ReadableUndoRecords().at(0).space;
    test::ClearJournals();
  }
  ASSERT_GT(space, 0);
  // Room for two records and a third reserved, not for three and a fourth.
  const int64_t limit = 2 * space + kRecord + space / 2;
  UndoStore store(limit);
  const UndoRun first = UndoRun::Next();
  const UndoRun second = UndoRun::Next();
  const UndoRun third = UndoRun::Next();
  auto edit = [&](const std::string& name, UndoRun run) {
    const std::string path = dir_.Write(name, SongKeeping(kRecord));
    return EditKeepingUndo(path, Settings({.truncate = true}), store, run);
  };
  auto names = [this] {
    std::vector<std::string> sorted = UndoFolderNames();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  const KeptEdit a = edit("a.wav", first);
  const KeptEdit b = edit("b.wav", first);
  const KeptEdit c = edit("c.wav", second);
  ASSERT_EQ(a.unavailable + b.unavailable + c.unavailable, "");
  EXPECT_EQ(names().size(), 3u);
  // The fourth needs room: both records of the first run go, the second run's stays.
  const KeptEdit d = edit("d.wav", third);
  ASSERT_EQ(d.unavailable, "");
  EXPECT_EQ(names(), (std::vector<std::string>{c.name, d.name}));
  const KeptEdit e = edit("e.wav", third);
  ASSERT_EQ(e.unavailable, "");
  // The sixth: the second run goes too; then the third run's own records fill the room.
  const KeptEdit f = edit("f.wav", third);
  ASSERT_EQ(f.unavailable, "");
  EXPECT_EQ(names(), (std::vector<std::string>{d.name, e.name, f.name}));
  const KeptEdit g = edit("g.wav", third);
  EXPECT_EQ(g.unavailable, "its undo would take 0.3 MB, and the " + std::to_string(limit >> 20) +
                               " MB of [Safety] UndoSpace are taken by this run's other edits");
  EXPECT_EQ(names(), (std::vector<std::string>{d.name, e.name, f.name}));
}

}  // namespace
}  // namespace quorvel
