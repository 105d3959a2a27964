// Interrupted edits: the job stopped for good at every file call (a process that dies there,
// inside a write too), a power cut at every sync point, and journals that do not fit their file.
// After each, the next start's recovery must leave the file byte for byte as the uninterrupted
// run leaves it, or as it was, and no journal behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "job/edit_journal.h"
#include "job/journal_format.h"
#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "reliability/disk_model.h"
#include "reliability/journal_snapshots.h"
#include "reliability/write_positions.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Small blocks, so that a short file makes a pass of many blocks.
constexpr int32_t kTestBlockFrames = 16384;
constexpr int32_t kAudioFrames = 180000;  // just over the two 2-second scan windows

enum class Layout {
  kCanonical,       // data at 44
  kCanonicalQuiet,  // the same at a quarter of the level: normalization raises it
  kCanonicalCut,    // data at 44 after 3000 silent frames: compaction by more than a block/16
  kListChunk,       // a LIST chunk before the data: compaction by a few bytes
  kListChunkCut,    // the same with 1000 silent frames: a shift that needs the journal's copy
  kTrailingChunk,   // bytes after the data chunk, for the truncation
  // Tags before the audio (LIST, an odd bext) and markers and tags after it (cue points, an odd
  // id3 chunk without its pad byte, then junk), with 1000 silent frames to cut.
  kMetadataCut,
};

struct EditCase {
  const char* name;
  Layout layout;
  test::EditChoices edit;
};

void PrintTo(const EditCase& edit, std::ostream* out) {
  *out << edit.name;
}

const EditCase kEdits[] = {
    {.name = "TrimOnly", .layout = Layout::kListChunk, .edit = {}},
    {.name = "PadAndTruncate",
     .layout = Layout::kTrailingChunk,
     .edit = {.truncate = true, .endSilence = 3, .track2352 = true}},
    {.name = "CompactNoCopy",
     .layout = Layout::kCanonicalCut,
     .edit = {.compact = true, .truncate = true}},
    {.name = "CompactWithCopy", .layout = Layout::kListChunkCut, .edit = {.compact = true}},
    {.name = "NormalizeInPlace", .layout = Layout::kCanonical, .edit = {.normalize = true}},
    {.name = "NormalizeMoved",
     .layout = Layout::kListChunk,
     .edit = {.truncate = true, .normalize = true}},
    {.name = "Everything",
     .layout = Layout::kListChunkCut,
     .edit = {.compact = true,
              .truncate = true,
              .normalize = true,
              .endSilence = 2,
              .track2352 = true}},
    {.name = "EverythingSynced",
     .layout = Layout::kListChunkCut,
     .edit = {.compact = true,
              .truncate = true,
              .normalize = true,
              .endSilence = 2,
              .track2352 = true,
              .syncing = true}},
    {.name = "NormalizeInPlaceSynced",
     .layout = Layout::kCanonical,
     .edit = {.normalize = true, .syncing = true}},
    // Synced, by more than 1/16 of a block: in steps, from a backup of the last step's sources.
    {.name = "CompactInStepsSynced",
     .layout = Layout::kCanonicalCut,
     .edit = {.compact = true, .truncate = true, .endSilence = 3, .syncing = true}},
    {.name = "MetadataTrim",
     .layout = Layout::kMetadataCut,
     .edit = {.truncate = true, .keepMetadata = true}},
    {.name = "MetadataCompactPad",
     .layout = Layout::kMetadataCut,
     .edit = {.compact = true,
              .truncate = true,
              .endSilence = 3,
              .track2352 = true,
              .keepMetadata = true}},
    {.name = "MetadataEndSilenceKept",
     .layout = Layout::kMetadataCut,
     .edit = {.normalize = true, .endSilence = 5, .keepMetadata = true}},
    {.name = "MetadataEverythingSynced",
     .layout = Layout::kMetadataCut,
     .edit = {.compact = true,
              .truncate = true,
              .normalize = true,
              .endSilence = 2,
              .track2352 = true,
              .syncing = true,
              .keepMetadata = true}},
    // The end kept: the last block of the pass is digital silence, which the scaling leaves as it
    // is, and the commit writes the header as it was.
    {.name = "NormalizeInPlaceEndKept",
     .layout = Layout::kCanonical,
     .edit = {.normalize = true, .keepEnd = true}},
    {.name = "NormalizeInPlaceEndKeptSynced",
     .layout = Layout::kCanonical,
     .edit = {.normalize = true, .syncing = true, .keepEnd = true}},
    // Raised: the scaling can be undone, and the table holds the peak pass's hashes before it.
    {.name = "NormalizeUpInPlaceSynced",
     .layout = Layout::kCanonicalQuiet,
     .edit = {.truncate = true, .normalize = true, .endSilence = 2, .syncing = true}},
};

Bytes FixtureBytes(Layout layout, size_t audioFrames = kAudioFrames, uint32_t rate = 44100) {
  test::WavBuilder wav;
  wav.sampleRate = rate;
  if (layout == Layout::kCanonicalCut) wav.frames = test::ZeroFrames(3000);
  if (layout == Layout::kListChunkCut || layout == Layout::kMetadataCut) {
    wav.frames = test::ZeroFrames(1000);
  }
  std::vector<StereoFrame> pattern = test::PatternFrames(audioFrames);
  if (layout == Layout::kCanonicalQuiet) {
    for (StereoFrame& frame : pattern)
      frame = {static_cast<int16_t>(frame.left / 4), static_cast<int16_t>(frame.right / 4)};
  }
  test::Append(wav.frames, pattern);
  test::Append(wav.frames, test::ZeroFrames(700));
  if (layout == Layout::kListChunk || layout == Layout::kListChunkCut) {
    wav.chunksBeforeData.push_back({"LIST", Bytes(26, 'i'), false, 0});
  }
  if (layout == Layout::kTrailingChunk) wav.trailing = {'i', 'd', '3', ' ', 4, 0, 0, 0, 1, 2, 3, 4};
  if (layout == Layout::kMetadataCut) {
    wav.padOddChunks = true;
    wav.chunksBeforeData.push_back(
        {"LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 's', 'o', 'n', 'g'}});
    wav.chunksBeforeData.push_back({"bext", Bytes(603, 'b')});
    Bytes cue = {2, 0, 0, 0};
    for (const uint8_t position : {0x20, 0x90}) {  // frames 8224 and 36896 (x 256 + 32)
      const Bytes point = {1, 0, 0, 0, 32, position, 0, 0, 'd', 'a',      't', 'a',
                           0, 0, 0, 0, 0,  0,        0, 0, 32,  position, 0,   0};
      cue.insert(cue.end(), point.begin(), point.end());
    }
    cue[4 + 24] = 2;  // the second point's identifier
    wav.trailing = {'c', 'u', 'e', ' ', 52, 0, 0, 0};
    wav.trailing.insert(wav.trailing.end(), cue.begin(), cue.end());
    const Bytes id3 = {'i', 'd', '3', ' ', 5, 0, 0, 0, 'I', 'D', '3', 4, 0, 0xFF, 0xFE, 0x01};
    wav.trailing.insert(wav.trailing.end(), id3.begin(), id3.end());
  }
  return wav.Bytes();
}

class JournalTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    job_.SetPassBlockLimit(kTestBlockFrames);
    path_ = dir_.File("song.wav");
  }
  void TearDown() override {
    fc::ClearFaultPlan();
    fc::SetCallObserver(nullptr, nullptr);
  }

  // Runs the whole job on the file; true when it went through without an error.
  bool RunJob(const TrimSettings& settings) {
    return !test::RunJob(job_, path_, settings, test::IoErrors::kCatch).error;
  }

  // Stops the edit of `path` for good at its `stopWrite`th write (the twelfth: early in its pass),
  // and returns what the stopped file holds.
  Bytes StopInThePass(const std::string& path, const Bytes& original, const TrimSettings& settings,
                      long stopWrite = 12) {
    test::WriteFileBytes(path, original);
    fc::ClearFaultPlan();
    EXPECT_FALSE(test::RunJob(job_, path, settings, test::IoErrors::kCatch).error);
    const std::vector<fc::Call> trace = fc::CallTrace();
    long writes = 0;
    long stopAt = 0;
    for (size_t i = 0; i < trace.size() && stopAt == 0; ++i) {
      if (trace[i] == fc::Call::kWrite && ++writes == stopWrite) stopAt = static_cast<long>(i) + 1;
    }
    test::WriteFileBytes(path, original);
    fc::SetFaultPlan({stopAt, EIO, false, true, -1});
    EXPECT_TRUE(test::RunJob(job_, path, settings, test::IoErrors::kCatch).error);
    fc::ClearFaultPlan();
    const Bytes stopped = test::ReadFileBytes(path);
    EXPECT_TRUE(stopped != original) << "the stop came before the pass wrote anything";
    return stopped;
  }

  // The next start.
  void Restart() {
    test::RecordingHost host;
    RecoverInterruptedEdits(host);
    lastStart_ = host.entries.empty() ? std::string() : host.EntryText(0);
  }

  test::TempDir dir_;
  std::string path_;
  test::RecordingHost host_;
  TrimJob job_{host_};
  std::string lastStart_;
};

class StoppedEdit : public JournalTest, public testing::WithParamInterface<EditCase> {
 protected:
  // The uninterrupted run: its result and its calls.
  void RunClean(const Bytes& original, const TrimSettings& settings) {
    test::WriteFileBytes(path_, original);
    fc::ClearFaultPlan();
    ASSERT_TRUE(RunJob(settings));
    trace_ = fc::CallTrace();
    result_ = test::ReadFileBytes(path_);
    ASSERT_TRUE(result_ != original) << "the plan changes nothing";
  }
  std::vector<fc::Call> trace_;
  Bytes result_;
};

// The process dies at call n (inside the write, when it is one): every later call fails, as no
// later call is made. Then the next start recovers.
TEST_P(StoppedEdit, AtEveryFileCallTheFileIsTheResultOrTheOriginal) {
  const EditCase& edit = GetParam();
  const Bytes original = FixtureBytes(edit.layout);
  const TrimSettings settings = test::EditSettings(edit.edit);
  RunClean(original, settings);
  const long calls = static_cast<long>(trace_.size());
  int runs = 0;
  int asOriginal = 0;
  for (long n = 1; n <= calls; ++n) {
    std::vector<long> tears = {-1};
    if (trace_[n - 1] == fc::Call::kWrite) tears = {0, 1, 511, 512, 4099, 1L << 40};
    for (const long torn : tears) {
      SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + ", torn " +
                   std::to_string(torn));
      test::WriteFileBytes(path_, original);
      fc::SetFaultPlan({n, EIO, false, true, torn});
      RunJob(settings);
      fc::ClearFaultPlan();
      Restart();
      const Bytes after = test::ReadFileBytes(path_);
      ++runs;
      if (after == original) ++asOriginal;
      ASSERT_TRUE(after == result_ || after == original)
          << "neither the result nor the original after recovery; the start said:\n"
          << lastStart_;
      ASSERT_TRUE(test::JournalNames().empty()) << "a journal was left behind";
      ASSERT_EQ(fc::OpenDescriptors(), 0);
    }
  }
  std::printf("%s: %ld calls, %d stopped runs recovered (%d to the original, the rest finished)\n",
              edit.name, calls, runs, asOriginal);
}

// A journal brought back after its edit finished (a copy of it taken at any moment of the edit,
// put back into the state folder or named to `quorvel --recover`) never edits the file again:
// it is refused, or what it does again changes nothing.
TEST_P(StoppedEdit, AJournalBroughtBackAfterTheEditChangesNothing) {
  const EditCase& edit = GetParam();
  const Bytes original = FixtureBytes(edit.layout);
  test::WriteFileBytes(path_, original);
  test::JournalSnapshots snapshots;
  fc::SetCallObserver(test::JournalSnapshots::Observe, &snapshots);
  ASSERT_TRUE(RunJob(test::EditSettings(edit.edit)));
  fc::SetCallObserver(nullptr, nullptr);
  const Bytes result = test::ReadFileBytes(path_);
  ASSERT_TRUE(result != original);
  ASSERT_GE(snapshots.All().size(), 2u) << "the journal was not seen under its name";
  const int refused = test::BringEachBack(snapshots, path_, result);
  std::printf("%s: %zu journal states brought back twice each, %d times refused\n", edit.name,
              snapshots.All().size(), refused);
}

INSTANTIATE_TEST_SUITE_P(Edits, StoppedEdit, testing::ValuesIn(kEdits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- A journal brought back after the file changed again ----

// A LIST/INFO chunk of one text field (`id`, a NUL-terminated `text` with its pad byte).
Bytes InfoList(const char (&id)[5], const std::string& text) {
  Bytes list = {'I',
                'N',
                'F',
                'O',
                static_cast<uint8_t>(id[0]),
                static_cast<uint8_t>(id[1]),
                static_cast<uint8_t>(id[2]),
                static_cast<uint8_t>(id[3]),
                static_cast<uint8_t>(text.size() + 1),
                0,
                0,
                0};
  list.insert(list.end(), text.begin(), text.end());
  list.push_back(0);
  if ((text.size() + 1) % 2 != 0) list.push_back(0);
  return list;
}

// Tags whose bytes lie past the first bytes the journal keeps of the file: a comment with a
// ReplayGain value, which a normalization writes again for its level, and after the audio a
// title. With `tagsBeforeAudio`, an odd bext chunk and the comment lie before the audio (so that
// a normalization moves the audio down to byte 44 and them after it); else the audio starts at
// 44, is scaled where it lies, and every tag is after it. The audio ends in more digital silence
// than the 64 KiB whose checksum a finishing journal keeps, so that a later normalization leaves
// them as they are.
Bytes TaggedSilentEndBytes(bool tagsBeforeAudio) {
  test::WavBuilder wav;
  wav.padOddChunks = true;
  wav.frames = test::PatternFrames(kAudioFrames);
  test::Append(wav.frames, test::ZeroFrames(20000));
  const Bytes comment = InfoList("ICMT", "REPLAYGAIN_TRACK_PEAK=0.250000");
  const Bytes title = InfoList("INAM", "Old title");
  const auto asChunk = [](const char(&id)[5], const Bytes& payload) {
    Bytes chunk(id, id + 4);
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(payload.size() >> (8 * i)));
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
  };
  if (tagsBeforeAudio) {
    wav.chunksBeforeData = {{"bext", Bytes(603, 'b')}, {"LIST", comment}};
  } else {
    wav.trailing = asChunk("LIST", comment);
  }
  const Bytes titleChunk = asChunk("LIST", title);
  wav.trailing.insert(wav.trailing.end(), titleChunk.begin(), titleChunk.end());
  return wav.Bytes();
}

// The title edited by hand where it lies, as a tag editor that keeps the chunk's size does.
void Retitle(Bytes& file) {
  const std::string from = "Old title";
  const std::string to = "New title";
  const auto at = std::search(file.begin(), file.end(), from.begin(), from.end());
  ASSERT_NE(at, file.end()) << "no title";
  std::copy(to.begin(), to.end(), at);
}

struct StaleCase {
  const char* name;
  bool tagsBeforeAudio;
  test::EditChoices edit;
};

void PrintTo(const StaleCase& edit, std::ostream* out) {
  *out << edit.name;
}

const StaleCase kStaleEdits[] = {
    // A compaction by the chunks' bytes, with copies.
    {"TagsMovedNormalize",
     true,
     {.normalize = true, .keepMetadata = true, .keepEnd = true, .keepStart = true}},
    {"TagsMovedNormalizeSynced",
     true,
     {.normalize = true,
      .syncing = true,
      .keepMetadata = true,
      .keepEnd = true,
      .keepStart = true}},
    // A scaling in place, by sector hashes per block and by their table.
    {"TagsAfterNormalizeInPlace",
     false,
     {.normalize = true, .keepMetadata = true, .keepEnd = true, .keepStart = true}},
    {"TagsAfterNormalizeInPlaceSynced",
     false,
     {.normalize = true,
      .syncing = true,
      .keepMetadata = true,
      .keepEnd = true,
      .keepStart = true}},
};

class StaleJournal : public JournalTest, public testing::WithParamInterface<StaleCase> {
 protected:
  // Where the edit stands in a state of its journal (put back for a moment).
  static EditStage StageOf(const test::JournalSnapshots::Snapshot& snapshot) {
    test::WriteFileBytes(snapshot.path, snapshot.bytes);
    EditJournal::Loaded loaded = EditJournal::Load(snapshot.path);
    if (loaded.journal) loaded.journal->Release();
    fs::remove(snapshot.path);
    return loaded.resume.stage;
  }
};

// Every state the journal of a tagged normalization passes through, brought back after the edit
// finished and the file was changed again, by a second normalization where the audio lies (to
// -9 dB, its tags kept and their ReplayGain value written anew) and by a title edited by hand:
// the file keeps every byte of the later change.
TEST_P(StaleJournal, AJournalBroughtBackAfterALaterChangeChangesNothing) {
  const StaleCase& edit = GetParam();
  test::WriteFileBytes(path_, TaggedSilentEndBytes(edit.tagsBeforeAudio));
  test::JournalSnapshots snapshots;
  fc::SetCallObserver(test::JournalSnapshots::Observe, &snapshots);
  ASSERT_TRUE(RunJob(test::EditSettings(edit.edit)));
  fc::SetCallObserver(nullptr, nullptr);
  const Bytes result = test::ReadFileBytes(path_);
  ASSERT_GE(snapshots.All().size(), 2u) << "the journal was not seen under its name";
  {
    SCOPED_TRACE("normalized again");
    TrimSettings later = test::EditSettings(
        {.normalize = true, .keepMetadata = true, .keepEnd = true, .keepStart = true});
    later.normalizeLevel = 15;  // -9 dB
    ASSERT_TRUE(RunJob(later));
    const Bytes normalized = test::ReadFileBytes(path_);
    ASSERT_TRUE(normalized != result) << "the later edit changes nothing";
    const int refused = test::BringEachBack(snapshots, path_, normalized);
    std::printf("%s, normalized again: %zu journal states, %d times refused\n", edit.name,
                snapshots.All().size(), refused);
  }
  {
    SCOPED_TRACE("retitled");
    Bytes retitled = result;
    Retitle(retitled);
    test::WriteFileBytes(path_, retitled);
    const int refused = test::BringEachBack(snapshots, path_, retitled);
    std::printf("%s, retitled: %zu journal states, %d times refused\n", edit.name,
                snapshots.All().size(), refused);
  }
  {
    // Once the pass is done the journal only commits: a file whose audio is as it was before the
    // edit (given back by an undo) is not this journal's to commit.
    SCOPED_TRACE("given back as it was");
    const Bytes original = TaggedSilentEndBytes(edit.tagsBeforeAudio);
    const test::JournalSnapshots afterPass =
        snapshots.Where([](const test::JournalSnapshots::Snapshot& snapshot) {
          return StageOf(snapshot) == EditStage::kFinishing;
        });
    ASSERT_FALSE(afterPass.All().empty()) << "no state after the pass";
    test::WriteFileBytes(path_, original);
    test::BringEachBack(afterPass, path_, original);
  }
}

INSTANTIATE_TEST_SUITE_P(TaggedEdits, StaleJournal, testing::ValuesIn(kStaleEdits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// A scaling in place that keeps tags, all of them after the audio, stopped at the commit's first
// write (the chunks after the audio, written before the header): the audio is scaled, the tags are
// as before.
class CommitOfTags : public JournalTest {
 protected:
  void StopAtTheTags() {
    const Bytes original = TaggedSilentEndBytes(false);
    const TrimSettings settings = test::EditSettings(
        {.normalize = true, .keepMetadata = true, .keepEnd = true, .keepStart = true});
    test::WriteFileBytes(path_, original);
    test::WritePositions writes;
    fc::SetCallObserver(test::WritePositions::Observe, &writes);
    ASSERT_TRUE(RunJob(settings));
    fc::SetCallObserver(nullptr, nullptr);
    result_ = test::ReadFileBytes(path_);
    const long call = writes.CallOfFirstWriteAt(kAudioEnd, fc::CallTrace());
    ASSERT_NE(call, 0) << "no write of the tags";
    test::WriteFileBytes(path_, original);
    fc::SetFaultPlan({call, EIO, false, true, 0});
    EXPECT_FALSE(RunJob(settings));
    fc::ClearFaultPlan();
    ASSERT_EQ(test::JournalNames().size(), 1u);
    stopped_ = test::ReadFileBytes(path_);
  }

  // The next start refuses the journal for the tags, and writes nothing.
  void ExpectRefused(const Bytes& file) {
    test::WriteFileBytes(path_, file);
    Restart();
    EXPECT_NE(lastStart_.find("An interrupted edit was not applied: the file has changed since "
                              "(its header or tags, which the commit writes)"),
              std::string::npos)
        << lastStart_;
    EXPECT_TRUE(test::ReadFileBytes(path_) == file) << "the file was written";
    EXPECT_EQ(test::JournalNames().size(), 1u) << "the journal was not kept";
  }

  static constexpr int64_t kAudioEnd = 44 + int64_t{kAudioFrames + 20000} * 4;
  Bytes result_;
  Bytes stopped_;
};

// A write that stopped leaves its first bytes written and the rest as before, and a power cut a
// sector one or the other: the commit is made again. Bytes as written after bytes as before in
// one sector, or bytes that are neither, are no interruption's: the tags changed since.
TEST_F(CommitOfTags, OnlyWhatAStoppedWriteLeavesIsFinished) {
  StopAtTheTags();
  ASSERT_FALSE(stopped_.empty());
  ASSERT_EQ(stopped_.size(), result_.size());
  // The first two bytes of the tags that the commit changes (digits of the ReplayGain peak), in
  // the same sector.
  std::vector<size_t> differ;
  for (size_t at = kAudioEnd; at < stopped_.size() && differ.size() < 2; ++at) {
    if (stopped_[at] != result_[at]) differ.push_back(at);
  }
  ASSERT_EQ(differ.size(), 2u);
  ASSERT_EQ(differ[0] / 512, differ[1] / 512) << "the sector holds both";
  const size_t first = differ[0];
  const size_t second = differ[1];
  {
    SCOPED_TRACE("as before up to the second byte, as written from it");
    Bytes file = stopped_;
    const size_t sectorEnd = std::min((second / 512 + 1) * 512, file.size());
    std::copy(result_.begin() + static_cast<std::ptrdiff_t>(second),
              result_.begin() + static_cast<std::ptrdiff_t>(sectorEnd),
              file.begin() + static_cast<std::ptrdiff_t>(second));
    ExpectRefused(file);
  }
  {
    SCOPED_TRACE("the first byte neither as before nor as written");
    Bytes file = stopped_;
    file[first] = static_cast<uint8_t>(~(stopped_[first] | result_[first]));
    ASSERT_NE(file[first], stopped_[first]);
    ASSERT_NE(file[first], result_[first]);
    ExpectRefused(file);
  }
  {
    SCOPED_TRACE("as written up to the second byte, as before from it");
    Bytes file = stopped_;
    std::copy(result_.begin() + kAudioEnd, result_.begin() + static_cast<std::ptrdiff_t>(second),
              file.begin() + kAudioEnd);
    test::WriteFileBytes(path_, file);
    Restart();
    EXPECT_NE(lastStart_.find("An interrupted edit was completed from its journal."),
              std::string::npos)
        << lastStart_;
    EXPECT_TRUE(test::ReadFileBytes(path_) == result_);
  }
}

// ---- Power cut ----

class PowerCut : public StoppedEdit {};

// With "safe against power loss" on: the power fails instead of each sync; the disk keeps what
// was synced and some of the rest. The next start must still give the result or the original.
TEST_P(PowerCut, AtEverySyncPointTheFileIsTheResultOrTheOriginal) {
  const EditCase& edit = GetParam();
  const Bytes original = FixtureBytes(edit.layout);
  const TrimSettings settings = test::EditSettings(edit.edit);
  RunClean(original, settings);
  const int cuts = test::CutAtEverySync(
      trace_, path_, original, result_, [&] { RunJob(settings); },
      [&] {
        Restart();
        return lastStart_;
      },
      12);
  std::printf("%s: %d power cuts recovered\n", edit.name, cuts);
}

const EditCase kSyncedEdits[] = {kEdits[7],  kEdits[8],  kEdits[9],
                                 kEdits[13], kEdits[15], kEdits[16]};
INSTANTIATE_TEST_SUITE_P(SyncedEdits, PowerCut, testing::ValuesIn(kSyncedEdits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- A scaling in place, journaled by sector hashes ----

class SectorHashes : public JournalTest {
 protected:
  static void OnCall(const fc::CallEvent& event, void* context) {
    auto* self = static_cast<SectorHashes*>(context);
    if (event.kind == fc::Call::kWrite && event.position == kBlockTwo && self->blockTwoCall_ == 0) {
      self->blockTwoCall_ = static_cast<long>(fc::CallTrace().size());
    }
  }

  // Stops the edit where it writes block 2 of its pass (blocks 0 and 1 are scaled, the rest
  // not), then lays `sector` over the sector of the file at kSector.
  void StopAtBlockTwo(const Bytes& sector) {
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({blockTwoCall_, EIO, false, true, -1});
    EXPECT_FALSE(RunJob(settings_));
    fc::ClearFaultPlan();
    Bytes stopped = test::ReadFileBytes(path_);
    std::copy(sector.begin(), sector.end(), stopped.begin() + kSector);
    test::WriteFileBytes(path_, stopped);
  }

  // `before` bytes of the sector from the original and the rest from the result, or (`afterFirst`)
  // the other way round.
  Bytes Mixed(size_t first, bool afterFirst) const {
    const Bytes& head = afterFirst ? result_ : original_;
    const Bytes& tail = afterFirst ? original_ : result_;
    Bytes sector(head.begin() + kSector, head.begin() + kSector + first);
    sector.insert(sector.end(), tail.begin() + kSector + first, tail.begin() + kSector + 512);
    return sector;
  }

  static constexpr int64_t kBlockTwo = 44 + 2 * kTestBlockFrames * 4;
  static constexpr int64_t kSector = kBlockTwo + 5 * 512;
  Bytes original_;
  Bytes result_;
  TrimSettings settings_;
  long blockTwoCall_ = 0;
};

// Whatever an interruption can leave in a sector is finished to the result: as before, as after,
// torn by the write inside a sample, or (after a power cut) its two disk sectors one as before
// and one as after. A sector that is none of these is refused, and nothing is written.
TEST_F(SectorHashes, ATornSectorIsFinishedAndOneThatIsNeitherIsRefused) {
  for (const EditCase& edit : {kEdits[4], kEdits[8], kEdits[16]}) {
    SCOPED_TRACE(edit.name);
    original_ = FixtureBytes(edit.layout);
    settings_ = test::EditSettings(edit.edit);
    test::WriteFileBytes(path_, original_);
    blockTwoCall_ = 0;
    fc::ClearFaultPlan();  // (counts the calls from here)
    fc::SetCallObserver(OnCall, this);
    ASSERT_TRUE(RunJob(settings_));
    fc::SetCallObserver(nullptr, nullptr);
    result_ = test::ReadFileBytes(path_);
    ASSERT_GT(blockTwoCall_, 0);
    ASSERT_TRUE(Mixed(0, true) != Mixed(512, true)) << "the scaling leaves the sector as it was";

    const struct {
      const char* what;
      Bytes sector;
    } kFinished[] = {
        {"as before", Mixed(0, true)},
        {"as after", Mixed(512, true)},
        {"torn inside a sample", Mixed(301, true)},
        {"torn between samples", Mixed(300, true)},
        {"the disk's first sector as before", Mixed(512 - 44, false)},
    };
    for (const auto& finished : kFinished) {
      SCOPED_TRACE(finished.what);
      StopAtBlockTwo(finished.sector);
      Restart();
      EXPECT_TRUE(test::ReadFileBytes(path_) == result_) << lastStart_;
      EXPECT_TRUE(test::JournalNames().empty());
    }

    Bytes changed = Mixed(0, true);
    changed[100] ^= 4;
    for (const Bytes& neither : {Mixed(300, false), changed}) {
      StopAtBlockTwo(neither);
      const Bytes stopped = test::ReadFileBytes(path_);
      Restart();
      EXPECT_NE(lastStart_.find("An interrupted edit was not applied: the file has changed since "
                                "(its audio)"),
                std::string::npos)
          << lastStart_;
      EXPECT_TRUE(test::ReadFileBytes(path_) == stopped) << "the file was written";
      EXPECT_EQ(test::JournalNames().size(), 1u);
      test::ClearJournals();
    }
  }
}

// With "safe against power loss" the table of a longer file spans several of its pieces (1 MiB
// of audio each), written, checked and read a piece at a time: a pass stopped in its second
// piece is finished from them, and a table damaged in a later piece is refused.
TEST_F(SectorHashes, ATableOfSeveralPiecesIsFinishedFromAndADamagedPieceRefused) {
  constexpr int32_t kFrames = 600000;                                   // 2.4 MB: three pieces
  constexpr int64_t kStopAt = 44 + 20 * int64_t{kTestBlockFrames} * 4;  // block 20, piece 2
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(kFrames);
  original_ = wav.Bytes();
  settings_ = test::EditSettings(kEdits[8].edit);  // a synced scaling in place
  test::WriteFileBytes(path_, original_);
  fc::ClearFaultPlan();
  long stopAt = 0;
  fc::SetCallObserver(
      [](const fc::CallEvent& event, void* context) {
        auto* call = static_cast<long*>(context);
        if (event.kind == fc::Call::kWrite && event.position == kStopAt && *call == 0) {
          *call = static_cast<long>(fc::CallTrace().size());
        }
      },
      &stopAt);
  ASSERT_TRUE(RunJob(settings_));
  fc::SetCallObserver(nullptr, nullptr);
  result_ = test::ReadFileBytes(path_);
  ASSERT_TRUE(result_ != original_);
  ASSERT_GT(stopAt, 0);
  const auto stop = [&] {
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({stopAt, EIO, false, true, 1000});  // torn inside a sector
    EXPECT_FALSE(RunJob(settings_));
    fc::ClearFaultPlan();
    EXPECT_TRUE(test::ReadFileBytes(path_) != original_) << "the pass wrote nothing";
    const std::vector<std::string> names = test::JournalNames();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : JournalDirectory() + "/" + names.front();
  };

  ASSERT_FALSE(stop().empty());
  Restart();
  EXPECT_TRUE(test::ReadFileBytes(path_) == result_) << lastStart_;
  EXPECT_TRUE(test::JournalNames().empty());

  const std::string journal = stop();
  ASSERT_FALSE(journal.empty());
  Bytes damaged = test::ReadFileBytes(journal);
  damaged[damaged.size() - 100] ^= 1;  // the table ends the journal: its last piece
  test::WriteFileBytes(journal, damaged);
  const Bytes stopped = test::ReadFileBytes(path_);
  Restart();
  EXPECT_NE(lastStart_.find("An interrupted edit was not applied: the journal is damaged"),
            std::string::npos)
      << lastStart_;
  EXPECT_TRUE(test::ReadFileBytes(path_) == stopped) << "the file was written";
  test::ClearJournals();
}

// A synced scaling in place raises the level of a quiet file by a gain that can be undone: its
// table holds only each sector's hash before the scaling, from the peak pass (8 bytes a sector);
// one that lowers the level keeps both hashes (16 bytes).
TEST_F(JournalTest, ASyncedScalingUpTakesItsTableFromThePeakPass) {
  const struct {
    const EditCase& edit;
    SectorMode mode;
    int64_t entryBytes;
  } kCases[] = {{.edit = kEdits[16], .mode = SectorMode::kInverseTable, .entryBytes = 8},
                {.edit = kEdits[8], .mode = SectorMode::kTable, .entryBytes = 16}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.edit.name);
    test::WriteFileBytes(path_, FixtureBytes(c.edit.layout));
    test::JournalSnapshots snapshots;
    fc::SetCallObserver(test::JournalSnapshots::Observe, &snapshots);
    ASSERT_TRUE(RunJob(test::EditSettings(c.edit.edit)));
    fc::SetCallObserver(nullptr, nullptr);
    ASSERT_FALSE(snapshots.All().empty());
    JournalHead head;
    std::memcpy(&head, snapshots.All().front().bytes.data(), sizeof head);
    EXPECT_EQ(static_cast<SectorMode>(head.sectorMode), c.mode);
    // The pass: the audio after the cuts and the padding, in sectors of 512 bytes.
    const int64_t passBytes = (head.state.frames + head.padFrames) * 4;
    EXPECT_EQ(head.tableBytes, (passBytes + 511) / 512 * c.entryBytes);
  }
}

// A compaction in steps keeps the sources of its last step in its journal: a changed byte there
// is refused before anything is written; the intact journal finishes the edit.
TEST_F(JournalTest, APassInStepsWithADamagedBackupIsRefused) {
  const Bytes original = FixtureBytes(Layout::kCanonicalCut);
  const TrimSettings settings = test::EditSettings(kEdits[9].edit);
  test::WriteFileBytes(dir_.File("clean.wav"), original);
  ASSERT_FALSE(test::RunJob(job_, dir_.File("clean.wav"), settings, test::IoErrors::kCatch).error);
  const Bytes result = test::ReadFileBytes(dir_.File("clean.wav"));
  const Bytes stopped = StopInThePass(path_, original, settings);
  const std::vector<std::string> names = test::JournalNames();
  ASSERT_EQ(names.size(), 1u);
  const std::string journal = JournalDirectory() + "/" + names.front();
  const Bytes intact = test::ReadFileBytes(journal);
  JournalHead head;
  std::memcpy(&head, intact.data(), sizeof head);
  ASSERT_EQ(static_cast<SectorMode>(head.sectorMode), SectorMode::kSteps);
  ASSERT_GT(head.backupBytes, 0);
  Bytes damaged = intact;
  damaged[static_cast<size_t>(BackupAt(head) + head.backupBytes / 2)] ^= 0x10;
  test::WriteFileBytes(journal, damaged);
  Restart();
  EXPECT_NE(lastStart_.find("An interrupted edit was not applied: the journal is damaged"),
            std::string::npos)
      << lastStart_;
  EXPECT_TRUE(test::ReadFileBytes(path_) == stopped) << "the file was written";
  EXPECT_TRUE(test::ReadFileBytes(journal) == damaged);
  test::WriteFileBytes(journal, intact);
  Restart();
  EXPECT_TRUE(test::ReadFileBytes(path_) == result) << lastStart_;
  EXPECT_TRUE(test::JournalNames().empty());
}

// A signal during the start's recoveries (the host's ShouldStop): the edit in progress is
// finished, and the journals not reached wait for the next start.
TEST_F(JournalTest, ASignalBetweenRecoveriesKeepsTheJournalsNotReached) {
  const Bytes original = FixtureBytes(Layout::kListChunkCut);
  const TrimSettings settings = test::EditSettings(kEdits[6].edit);
  const std::string other = dir_.File("other.wav");
  const Bytes stopped = StopInThePass(path_, original, settings);
  ASSERT_TRUE(StopInThePass(other, original, settings) == stopped);
  ASSERT_EQ(test::JournalNames().size(), 2u);
  test::WriteFileBytes(dir_.File("clean.wav"), original);
  ASSERT_FALSE(test::RunJob(job_, dir_.File("clean.wav"), settings, test::IoErrors::kCatch).error);
  const Bytes result = test::ReadFileBytes(dir_.File("clean.wav"));

  struct SignalledHost : test::RecordingHost {
    bool ShouldStop() override { return completed > 0; }  // the signal came during the first
  } host;
  EXPECT_EQ(RecoverInterruptedEdits(host), 1);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_NE(host.entries[0].title.find(" - Recovered."), std::string::npos);
  const Bytes first = test::ReadFileBytes(path_);
  const Bytes second = test::ReadFileBytes(other);
  EXPECT_TRUE((first == result && second == stopped) || (first == stopped && second == result));
  EXPECT_EQ(test::JournalNames().size(), 1u);
  Restart();
  EXPECT_TRUE(test::ReadFileBytes(path_) == result && test::ReadFileBytes(other) == result);
  EXPECT_TRUE(test::JournalNames().empty());
}

// ---- A journal with one bit changed ----

// Small blocks at 8 kHz: short records, and so a walk over every byte of them that stays quick.
constexpr int32_t kFlipBlockFrames = 256;
constexpr size_t kFlipAudioFrames = 40000;

const EditCase kFlipEdits[] = {
    // "started" records
    {.name = "TrimOnly", .layout = Layout::kListChunk, .edit = {}},
    // a copy per block
    {.name = "CompactWithCopy", .layout = Layout::kListChunk, .edit = {.compact = true}},
    // sector hashes per block
    {.name = "NormalizeInPlace", .layout = Layout::kCanonical, .edit = {.normalize = true}},
    {.name = "NormalizeInPlaceSynced",
     .layout = Layout::kCanonical,
     .edit = {.normalize = true, .syncing = true}},
    {.name = "EverythingSyncedWithCopy",
     .layout = Layout::kListChunk,
     .edit = {.compact = true,
              .truncate = true,
              .normalize = true,
              .endSilence = 2,
              .track2352 = true,
              .syncing = true}},
    {.name = "CompactInStepsSynced",
     .layout = Layout::kCanonicalCut,
     .edit = {.compact = true, .syncing = true}},
    {.name = "NormalizeUpInPlaceSynced",
     .layout = Layout::kCanonicalQuiet,
     .edit = {.normalize = true, .syncing = true}},
};

// The file calls of a clean run that a walk stops at: the writes to the edited file.
struct FileWrites {
  std::string path;
  std::vector<int> fds;                         // the edited file's descriptors
  std::vector<std::pair<long, size_t>> writes;  // call number, bytes

  static void Observe(const fc::CallEvent& event, void* context) {
    auto& self = *static_cast<FileWrites*>(context);
    if (event.kind == fc::Call::kOpen && event.path != nullptr && event.path == self.path) {
      self.fds.push_back(event.result);
    }
    if (event.kind == fc::Call::kWrite &&
        std::find(self.fds.begin(), self.fds.end(), event.fd) != self.fds.end()) {
      self.writes.emplace_back(static_cast<long>(fc::CallTrace().size()), event.bytes);
    }
  }
};

class FlippedJournal : public JournalTest, public testing::WithParamInterface<EditCase> {
 protected:
  struct Stop {
    std::string what;
    long call;
    long torn;
    bool blockBegun;  // the block of the newest record has begun to be written
  };

  // Where the walk stops the edit: before and inside a write of the pass in its middle, and at
  // the commit (the first write after the pass).
  std::vector<Stop> StopsOf(const FileWrites& writes) const {
    // The pass's blocks: the writes of the length that comes most often among those of at
    // least 256 bytes (the headers' writes are shorter).
    std::map<size_t, int> lengths;
    for (const auto& write : writes.writes) {
      if (write.second >= 256) ++lengths[write.second];
    }
    const auto most =
        std::max_element(lengths.begin(), lengths.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const size_t blockBytes = most == lengths.end() ? 0 : most->first;
    std::vector<size_t> pass;
    for (size_t i = 0; i < writes.writes.size(); ++i) {
      if (writes.writes[i].second == blockBytes) pass.push_back(i);
    }
    std::vector<Stop> stops;
    if (!pass.empty()) {
      const long middle = writes.writes[pass[pass.size() / 2]].first;
      stops.push_back({"before a block's write", middle, 0, false});
      stops.push_back({"inside a block's write", middle, static_cast<long>(blockBytes / 2), true});
    }
    const size_t commit = pass.empty() ? 0 : pass.back() + 1;
    if (commit < writes.writes.size()) {
      stops.push_back({"at the commit", writes.writes[commit].first, 0, false});
    }
    return stops;
  }
};

// Every byte of the journal's head and records, one bit of it changed at a time, in edits stopped
// at several points: the next start either finishes the edit to the clean result (the changed
// byte was not needed: the other copy of a record, an older record) or refuses the journal with
// its reason and writes nothing. The stored part of the newest record whose block had begun to be
// written (a copy, sector hashes) is always refused.
TEST_P(FlippedJournal, EveryByteOfHeadAndRecordsChangedIsRefusedOrNotNeeded) {
  const EditCase& edit = GetParam();
  const Bytes original = FixtureBytes(edit.layout, kFlipAudioFrames, 8000);
  const TrimSettings settings = test::EditSettings(edit.edit);
  job_.SetPassBlockLimit(kFlipBlockFrames);
  test::WriteFileBytes(path_, original);
  FileWrites writes{path_, {}, {}};
  fc::ClearFaultPlan();
  fc::SetCallObserver(FileWrites::Observe, &writes);
  ASSERT_TRUE(RunJob(settings));
  fc::SetCallObserver(nullptr, nullptr);
  const Bytes result = test::ReadFileBytes(path_);
  const std::vector<Stop> stops = StopsOf(writes);
  ASSERT_FALSE(stops.empty());
  int flips = 0;
  int refused = 0;
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.what);
    test::WriteFileBytes(path_, original);
    fc::SetFaultPlan({stop.call, EIO, false, true, stop.torn});
    ASSERT_FALSE(RunJob(settings));
    fc::ClearFaultPlan();
    const Bytes stopped = test::ReadFileBytes(path_);
    const std::vector<std::string> names = test::JournalNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string journal = JournalDirectory() + "/" + names.front();
    const Bytes intact = test::ReadFileBytes(journal);
    JournalHead head;
    std::memcpy(&head, intact.data(), sizeof head);
    // The head, then each slot's two copies of its record and what is stored with it.
    std::vector<std::pair<size_t, size_t>> regions = {{0, head.headBytes}};
    std::pair<size_t, size_t> newestStored;  // what is stored with the newest record
    uint64_t newest = 0;
    for (int slot = 0; slot < 2; ++slot) {
      JournalRecord record;
      const auto at = static_cast<size_t>(SlotAt(head, slot));
      std::memcpy(&record, intact.data() + at, sizeof record);
      regions.emplace_back(at, at + kRecordCopiesBytes + record.copyBytes);
      if (record.sequence >= newest) {
        newest = record.sequence;
        newestStored = regions.back();
        newestStored.first += kRecordCopiesBytes;
      }
    }
    bool fileIsStopped = true;
    for (const auto& [from, to] : regions) {
      for (size_t at = from; at < to; ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " of the journal");
        Bytes flipped = intact;
        flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
        test::WriteFileBytes(journal, flipped);
        if (!fileIsStopped) test::WriteFileBytes(path_, stopped);
        Restart();
        const Bytes after = test::ReadFileBytes(path_);
        ++flips;
        fileIsStopped = after == stopped;
        if (after == result) {
          ASSERT_TRUE(test::JournalNames().empty()) << "a journal was left behind";
          ASSERT_FALSE(stop.blockBegun && at >= newestStored.first && at < newestStored.second)
              << "the damaged record of a block being written was used:\n"
              << lastStart_;
          continue;
        }
        ASSERT_TRUE(fileIsStopped) << "neither the result nor the stopped file:\n" << lastStart_;
        ASSERT_TRUE(test::ReadFileBytes(journal) == flipped) << "the journal was changed";
        ASSERT_TRUE(lastStart_.find("the journal is damaged") != std::string::npos ||
                    lastStart_.find("another version of Quorvel") != std::string::npos)
            << lastStart_;
        ++refused;
      }
    }
    test::ClearJournals();
  }
  std::printf("%s: %d bytes changed, %d refused, the others not needed\n", edit.name, flips,
              refused);
}

INSTANTIATE_TEST_SUITE_P(BitFlips, FlippedJournal, testing::ValuesIn(kFlipEdits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// ---- Journals that do not fit their file ----

class BadJournal : public JournalTest {
 protected:
  // Leaves the edit of the "Everything" plan stopped in its pass, at its `stopWrite`th write.
  std::string LeavePendingJournal(long stopWrite = 12) {
    original_ = FixtureBytes(Layout::kListChunkCut);
    settings_ = test::EditSettings(kEdits[6].edit);
    stopped_ = StopInThePass(path_, original_, settings_, stopWrite);
    const std::vector<std::string> names = test::JournalNames();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : JournalDirectory() + "/" + names.front();
  }

  // The start refuses the journal, says why, writes nothing and keeps the journal.
  void ExpectRefused(const std::string& journal, const std::string& reason) {
    const Bytes journalBytes = test::ReadFileBytes(journal);
    Restart();
    EXPECT_NE(lastStart_.find(" - Not recovered!"), std::string::npos) << lastStart_;
    EXPECT_NE(lastStart_.find("An interrupted edit was not applied: " + reason), std::string::npos)
        << lastStart_;
    if (fs::exists(path_)) {
      EXPECT_TRUE(test::ReadFileBytes(path_) == stopped_) << "the file was written";
    }
    EXPECT_TRUE(test::ReadFileBytes(journal) == journalBytes) << "the journal was changed";
  }

  Bytes original_;
  Bytes stopped_;
  TrimSettings settings_;
};

TEST_F(BadJournal, TruncatedGarbageOrForAnotherFileIsRefusedAndNothingIsWritten) {
  const std::string journal = LeavePendingJournal();
  ASSERT_FALSE(journal.empty());
  const Bytes intact = test::ReadFileBytes(journal);

  for (const size_t length : {size_t{0}, size_t{100}, intact.size() / 2, intact.size() - 1}) {
    SCOPED_TRACE("journal cut to " + std::to_string(length) + " bytes");
    test::WriteFileBytes(journal, Bytes(intact.begin(), intact.begin() + length));
    ExpectRefused(journal, "the journal is damaged");
  }

  Bytes garbage = intact;
  std::mt19937 random(3);
  for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
  test::WriteFileBytes(journal, garbage);
  ExpectRefused(journal, "the journal is damaged");

  Bytes flipped = intact;
  flipped[200] ^= 1;  // inside the head: its checksum no longer holds
  test::WriteFileBytes(journal, flipped);
  ExpectRefused(journal, "the journal is damaged");

  test::WriteFileBytes(journal, intact);

  // A journal for another file: its path now holds a copy (a new inode); the file changed
  // since; the file gone.
  const std::string moved = dir_.File("moved.wav");
  fs::rename(path_, moved);
  test::WriteFileBytes(path_, stopped_);
  ExpectRefused(journal, "the file was moved or replaced");
  fs::remove(path_);
  fs::rename(moved, path_);
  Bytes changed = stopped_;
  changed[10] ^= 1;
  test::WriteFileBytes(path_, changed);
  stopped_ = changed;
  ExpectRefused(journal, "the file has changed since");
  fs::remove(path_);
  ExpectRefused(journal, "the file is no longer there");
  EXPECT_FALSE(fs::exists(path_)) << "recovery made a file";
}

// The blocks that the pass wrote before it stopped hold what it wrote: a byte changed there since
// (where the journal's record vouches for them) is not the edit's, and nothing is written.
TEST_F(BadJournal, ABlockThePassAlreadyWroteChangedSinceIsRefused) {
  const std::string journal = LeavePendingJournal(40);
  ASSERT_FALSE(journal.empty());
  std::pair<int64_t, size_t> written;
  {
    const EditJournal::Loaded loaded = EditJournal::Load(journal);
    ASSERT_EQ(loaded.status, EditJournal::LoadStatus::kLoaded);
    ASSERT_EQ(loaded.resume.stage, EditStage::kBlock);
    ASSERT_GT(loaded.resume.block, 0) << "the pass wrote no block before it stopped";
    written = WrittenRange(loaded.journal->Head(), SampledBlockBefore(loaded.resume.block));
  }
  stopped_[static_cast<size_t>(written.first) + written.second / 2] ^= 0x21;
  test::WriteFileBytes(path_, stopped_);
  ExpectRefused(journal, "the file has changed since (its audio: the blocks already rewritten)");
}

// The edit never makes the file longer than its padded size, and a file that something else made
// longer since is not the one the journal describes.
TEST_F(BadJournal, AFileGrownPastItsPaddedSizeIsRefused) {
  const std::string journal = LeavePendingJournal();
  ASSERT_FALSE(journal.empty());
  JournalHead head;
  const Bytes journalBytes = test::ReadFileBytes(journal);
  std::memcpy(&head, journalBytes.data(), sizeof head);
  ASSERT_EQ(static_cast<int64_t>(stopped_.size()), head.paddedSize) << "the padding is written";
  const Bytes asStopped = stopped_;
  for (const size_t grown : {size_t{1}, size_t{1000}}) {
    SCOPED_TRACE(std::to_string(grown) + " bytes appended");
    stopped_ = asStopped;
    stopped_.insert(stopped_.end(), grown, 0);
    test::WriteFileBytes(path_, stopped_);
    ExpectRefused(journal, "the file has changed since (its size)");
  }
  // At the padded size itself it is the edit's.
  test::WriteFileBytes(path_, asStopped);
  Restart();
  EXPECT_NE(lastStart_.find(" - Recovered."), std::string::npos) << lastStart_;
}

// A journal of an earlier format (format 3 had checksums of its own, and a name made with them):
// refused as such at the start and when its file is processed, never read as this format's.
TEST_F(BadJournal, AJournalOfAnotherFormatIsRefusedWithItsReason) {
  const std::string journal = LeavePendingJournal();
  ASSERT_FALSE(journal.empty());
  Bytes older = test::ReadFileBytes(journal);
  older[7] = 3;
  const std::string name = fs::path(journal).filename().string();
  const std::string olderPath =
      JournalDirectory() + "/" + name.substr(0, name.size() - 16 - 8) + "0123456789abcdef.journal";
  fs::remove(journal);
  test::WriteFileBytes(olderPath, older);
  const std::string reason =
      "the journal was written by another version of Quorvel (journal format 3; this one reads "
      "format " +
      std::to_string(kJournalFormat) + ")";
  ExpectRefused(olderPath, reason);
  test::RecordingHost host;
  TrimJob job(host);
  EXPECT_FALSE(job.AnalyzeFile(path_, settings_));
  EXPECT_EQ(host.entries.at(0).title,
            "song.wav - Interrupted edit not recovered - file not processed!");
  EXPECT_NE(host.EntryText(0).find(reason), std::string::npos) << host.EntryText(0);
  EXPECT_TRUE(test::ReadFileBytes(path_) == stopped_);
  EXPECT_TRUE(test::ReadFileBytes(olderPath) == older);
}

TEST_F(BadJournal, AFileWithARefusedJournalIsNotProcessedAgain) {
  const std::string journal = LeavePendingJournal();
  ASSERT_FALSE(journal.empty());
  Bytes changed = stopped_;
  changed[10] ^= 1;
  test::WriteFileBytes(path_, changed);
  test::RecordingHost host;
  TrimJob job(host);
  EXPECT_FALSE(job.AnalyzeFile(path_, settings_));
  EXPECT_EQ(host.entries.at(0).title,
            "song.wav - Interrupted edit not recovered - file not processed!");
  EXPECT_TRUE(test::ReadFileBytes(path_) == changed);
}

TEST_F(BadJournal, APreviewStartOnlyNamesAPendingEdit) {
  const std::string journal = LeavePendingJournal();
  ASSERT_FALSE(journal.empty());
  const Bytes journalBytes = test::ReadFileBytes(journal);
  test::RecordingHost host;
  EXPECT_EQ(RecoverInterruptedEdits(host, false), 1);
  EXPECT_EQ(host.entries.at(0).title, "song.wav - Not recovered!");
  EXPECT_TRUE(test::ReadFileBytes(path_) == stopped_);
  EXPECT_TRUE(test::ReadFileBytes(journal) == journalBytes);
  // A preview of the file itself says so too and writes nothing.
  TrimJob job(host);
  EXPECT_FALSE(job.PreviewFile(path_, settings_));
  EXPECT_TRUE(test::ReadFileBytes(path_) == stopped_);
  Restart();
  EXPECT_NE(lastStart_.find("An interrupted edit was completed from its journal."),
            std::string::npos)
      << lastStart_;
}

TEST_F(BadJournal, APendingJournalIsRecoveredBeforeTheFileIsAnalysedAgain) {
  LeavePendingJournal();
  test::RecordingHost host;
  TrimJob job(host);
  // The settings of the stopped edit: after its recovery there is nothing left to do.
  EXPECT_TRUE(job.AnalyzeFile(path_, settings_));
  job.ApplyPlan();
  EXPECT_NE(host.EntryText(0).find("An interrupted edit was completed from its journal."),
            std::string::npos)
      << host.EntryText(0);
  EXPECT_TRUE(test::JournalNames().empty());
}

}  // namespace
}  // namespace quorvel
