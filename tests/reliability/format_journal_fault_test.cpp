// Interrupted edits of files other than plain 16-bit stereo with the fmt chunk first: 24-bit,
// float, RF64, extensible and a file whose fmt chunk comes after another chunk, through
// compaction and normalization in place. The job is stopped for good at every file call (inside
// a write too); the next start must finish the edit to the bytes of the uninterrupted run, or
// find the file untouched, and never leave the edit half done.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "job/edit_journal.h"
#include "job/journal_check.h"
#include "job/journal_format.h"
#include "job/journal_location.h"
#include "job/recovery.h"
#include "job/recovery_text.h"
#include "job/trim_job.h"
#include "platform/file_calls.h"
#include "reliability/disk_model.h"
#include "reliability/journal_snapshots.h"
#include "reliability/write_positions.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

namespace fc = file_calls;
using Bytes = std::vector<uint8_t>;
using test::FormatLayout;

// 8 kHz keeps the two 2-second scan windows, and so the files, small; blocks of 8192 frames make
// passes of several blocks.
constexpr uint32_t kRate = 8000;
constexpr int64_t kToneFrames = 36000;
constexpr int32_t kTestBlockFrames = 8192;

// Leading zero frames, a tone at 0.4 of full scale (normalization to -3 dB scales it), trailing
// zero frames and bytes after the data chunk; a LIST chunk between fmt and data when listBytes.
Bytes SongBytes(const FormatLayout& layout, int64_t leadingZeros, size_t listBytes) {
  test::FormatFile file;
  file.layout = layout;
  for (const Bytes& part :
       {test::SilentAudio(layout, leadingZeros), test::ToneAudio(layout, kToneFrames, 0.4),
        test::SilentAudio(layout, 500)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  file.listBytes = listBytes;
  file.trailing = {'j', 'u', 'n', 'k', 7, 7, 7};
  return file.Bytes();
}

// A tone, then more than a block of zero frames and nothing after the data chunk: a scaling in
// place of it that keeps the end writes the header as it was, and leaves its last blocks as they
// were.
Bytes SilentEndBytes(const FormatLayout& layout) {
  test::FormatFile file;
  file.layout = layout;
  for (const Bytes& part :
       {test::ToneAudio(layout, kToneFrames, 0.4), test::SilentAudio(layout, 9000)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  return file.Bytes();
}

// Low noise (at most -60 dB, never 0) around the tone and bytes after the data chunk: analog
// silence below -30 dB cuts where the tone begins and ends, on frames that are not zero, and the
// fades are written there.
Bytes NoisyEndsBytes(const FormatLayout& layout, int64_t leadingZeros) {
  test::FormatFile file;
  file.layout = layout;
  for (const Bytes& part :
       {test::SilentAudio(layout, leadingZeros), test::ToneAudio(layout, 700, 0.001, 3),
        test::ToneAudio(layout, kToneFrames, 0.4), test::ToneAudio(layout, 600, 0.001, 5)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  file.trailing = {'j', 'u', 'n', 'k', 7, 7, 7};
  return file.Bytes();
}

// A tone shorter than a block, then silence: a scaling in place of it that keeps both ends changes
// only its first block, so that no earlier block can show that its pass went by.
Bytes OneBlockOfToneBytes(const FormatLayout& layout) {
  test::FormatFile file;
  file.layout = layout;
  for (const Bytes& part : {test::ToneAudio(layout, 6000, 0.4), test::SilentAudio(layout, 12000)}) {
    file.audio.insert(file.audio.end(), part.begin(), part.end());
  }
  return file.Bytes();
}

// A later edit that scales the audio where it lies, to another level, and leaves the rest of the
// file as it is.
TrimSettings LaterNormalization() {
  TrimSettings settings = test::ShortWindowSettings();
  settings.trimBegin = settings.trimEnd = false;
  settings.truncateFile = false;
  settings.normalize = true;
  settings.normalizeLevel = 15;  // -9 dB
  return settings;
}

// 16-bit stereo with a LIST chunk before the fmt chunk.
Bytes FmtNotFirstBytes() {
  test::WavBuilder wav;
  wav.sampleRate = kRate;
  wav.chunksBeforeFmt.push_back({"LIST", Bytes(26, 'i'), false, 0});
  wav.frames = test::ZeroFrames(300);
  test::Append(wav.frames, test::ToneFrames(kToneFrames, 9000, -7000));
  test::Append(wav.frames, test::ZeroFrames(500));
  wav.trailing = {'j', 'u', 'n', 'k', 7, 7, 7};
  return wav.Bytes();
}

constexpr FormatLayout kS24{SampleKind::kSignedInt, 3, 2, kRate, false, false};
constexpr FormatLayout kS24x6Extensible{SampleKind::kSignedInt, 3, 6, kRate, true, false};
constexpr FormatLayout kF32{SampleKind::kFloat, 4, 2, kRate, false, false};
constexpr FormatLayout kF64{SampleKind::kFloat, 8, 2, kRate, false, false};
constexpr FormatLayout kS32{SampleKind::kSignedInt, 4, 2, kRate, false, false};
constexpr FormatLayout kU8{SampleKind::kUnsignedInt, 1, 2, kRate, false, false};
constexpr FormatLayout kRf64S24{SampleKind::kSignedInt, 3, 2, kRate, false, true};
constexpr FormatLayout kRf64F64Mono{SampleKind::kFloat, 8, 1, kRate, false, true};
constexpr FormatLayout kRf64S16{SampleKind::kSignedInt, 2, 2, kRate, false, true};
// Written back with a plain fmt chunk (tag 1): 16 bits in two channels need no extension.
constexpr FormatLayout kS16Extensible{SampleKind::kSignedInt, 2, 2, kRate, true, false};

struct FormatEditCase {
  const char* name;
  Bytes (*fixture)();
  test::EditChoices edit;
};

void PrintTo(const FormatEditCase& edit, std::ostream* out) {
  *out << edit.name;
}

const FormatEditCase kFormatEdits[] = {
    // A shift of 620 bytes: each block's record holds a copy of what its write destroys.
    {"S24CompactNormalizeWithCopy",
     [] { return SongBytes(kS24, 100, 12); },
     {.compact = true, .truncate = true, .normalize = true}},
    // A shift of 1001 frames: blocks of the shift's length, no copies; the extensible fmt kept.
    {"S24x6ExtensibleCompact",
     [] { return SongBytes(kS24x6Extensible, 1001, 0); },
     {.compact = true, .truncate = true}},
    {"F32NormalizeInPlace",
     [] { return SongBytes(kF32, 0, 0); },
     {.truncate = true, .normalize = true}},
    {"Rf64S24NormalizeInPlacePadded",
     [] { return SongBytes(kRf64S24, 0, 0); },
     {.normalize = true, .endSilence = 3}},
    {"Rf64F64CompactTruncate",
     [] { return SongBytes(kRf64F64Mono, 1001, 12); },
     {.compact = true, .truncate = true}},
    {"Rf64S16MetadataCompact",
     [] { return SongBytes(kRf64S16, 300, 12); },
     {.compact = true, .truncate = true, .keepMetadata = true}},
    {"Extensible16Trim", [] { return SongBytes(kS16Extensible, 300, 0); }, {.truncate = true}},
    {"Extensible16Normalize", [] { return SongBytes(kS16Extensible, 0, 0); }, {.normalize = true}},
    {"FmtNotFirstTrim", FmtNotFirstBytes, {.truncate = true}},
    // Scalings in place whose journal keeps copies (24 and 64 bits) or sector hashes (float), the
    // end kept: only the witness tells a finished edit.
    {"S24NormalizeInPlaceEndKept",
     [] { return SilentEndBytes(kS24); },
     {.normalize = true, .keepEnd = true}},
    {"F64NormalizeInPlaceEndKept",
     [] { return SilentEndBytes(kF64); },
     {.normalize = true, .keepEnd = true}},
    {"F32NormalizeInPlaceEndKept",
     [] { return SilentEndBytes(kF32); },
     {.normalize = true, .keepEnd = true}},
    // Loudness normalizations: the gain that the meter decided goes into the journal, and a
    // recovery scales by it.
    {"S24CompactLoudness",
     [] { return SongBytes(kS24, 100, 12); },
     {.compact = true, .truncate = true, .normalize = true, .loudness = true}},
    {"F32LoudnessInPlaceSynced",
     [] { return SongBytes(kF32, 0, 0); },
     {.truncate = true, .normalize = true, .syncing = true, .loudness = true}},
    {"FmtNotFirstCompactNormalize",
     FmtNotFirstBytes,
     {.compact = true, .normalize = true, .endSilence = 2}},
    // "Safe against power loss": compactions by about 1000 frames in interleaved steps, from a
    // backup of their last step's sources, and a float scaling in place by its table of hashes.
    {"S24CompactNormalizeInStepsSynced",
     [] { return SongBytes(kS24, 1001, 12); },
     {.compact = true, .truncate = true, .normalize = true, .syncing = true}},
    {"S24x6ExtensibleCompactInStepsSynced",
     [] { return SongBytes(kS24x6Extensible, 1001, 0); },
     {.compact = true, .truncate = true, .endSilence = 2, .syncing = true}},
    {"Rf64F64CompactInStepsSynced",
     [] { return SongBytes(kRf64F64Mono, 1001, 12); },
     {.compact = true, .truncate = true, .normalize = true, .syncing = true}},
    {"F32NormalizeInPlaceSynced",
     [] { return SongBytes(kF32, 0, 0); },
     {.truncate = true, .normalize = true, .syncing = true}},
    // Raised from 0.4 to -3 dB: the scaling can be undone, and the table holds the hashes before
    // it from the peak pass.
    {"S32NormalizeUpInPlaceSynced",
     [] { return SongBytes(kS32, 0, 0); },
     {.truncate = true, .normalize = true, .endSilence = 2, .syncing = true}},
    {"U8NormalizeUpInPlaceSynced",
     [] { return SongBytes(kU8, 0, 0); },
     {.normalize = true, .syncing = true}},
    // Fades of 20 ms (160 frames) at the cuts: written where the cuts leave the audio, after a
    // compaction with copies, in steps, and after scalings in place (the start kept, so that the
    // audio stays where it is) journaled by sector hashes per block and by their table.
    {"S24FadesTrim", [] { return NoisyEndsBytes(kS24, 0); }, {.truncate = true, .fade = 20}},
    {"S16FadesCompactNormalize",
     [] { return NoisyEndsBytes(kS16Extensible, 300); },
     {.compact = true, .truncate = true, .normalize = true, .fade = 20}},
    {"F32FadeOutNormalizeInPlace",
     [] { return NoisyEndsBytes(kF32, 0); },
     {.normalize = true, .keepStart = true, .fade = 20}},
    {"S24FadesCompactInStepsSynced",
     [] { return NoisyEndsBytes(kS24, 1001); },
     {.compact = true, .truncate = true, .normalize = true, .syncing = true, .fade = 20}},
    {"F32FadeOutNormalizeInPlaceSynced",
     [] { return NoisyEndsBytes(kF32, 0); },
     {.truncate = true, .normalize = true, .syncing = true, .keepStart = true, .fade = 20}},
    // Scalings in place by copies whose witness is the first block.
    {"S24NormalizeInPlaceOneBlockOfTone",
     [] { return OneBlockOfToneBytes(kS24); },
     {.normalize = true, .keepEnd = true, .keepStart = true}},
    {"F64NormalizeInPlaceOneBlockOfTone",
     [] { return OneBlockOfToneBytes(kF64); },
     {.normalize = true, .keepEnd = true, .keepStart = true}},
};

// The synced ones above.
const FormatEditCase kSyncedFormatEdits[] = {kFormatEdits[13], kFormatEdits[14], kFormatEdits[15],
                                             kFormatEdits[16], kFormatEdits[17], kFormatEdits[18],
                                             kFormatEdits[22], kFormatEdits[23]};

class FormatJournalTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ClearJournals();
    fc::ClearFaultPlan();
    job_.SetPassBlockLimit(kTestBlockFrames);
    path_ = dir_.File("take.wav");
  }
  void TearDown() override { fc::ClearFaultPlan(); }

  bool RunJob(const TrimSettings& settings) {
    return !test::RunJob(job_, path_, settings, test::IoErrors::kCatch).error;
  }

  // The same, keeping every state its journal passes through under its name.
  bool RunTakingSnapshots(const TrimSettings& settings, test::JournalSnapshots& snapshots) {
    fc::SetCallObserver(test::JournalSnapshots::Observe, &snapshots);
    const bool done = RunJob(settings);
    fc::SetCallObserver(nullptr, nullptr);
    return done;
  }

  // The next start: what its first entry says.
  static std::string Restart() {
    test::RecordingHost start;
    RecoverInterruptedEdits(start);
    return start.entries.empty() ? std::string() : start.EntryText(0);
  }

  // A byte of the stopped file changed (XOR mask) at each place: the next start refuses the journal
  // with the reason and writes nothing; the file as it was stopped is then finished to `result`.
  struct ChangedByte {
    int64_t at;
    unsigned char mask;
    std::string said;  // after "An interrupted edit was not applied: "
  };
  void ExpectRefusedThenFinished(const Bytes& stopped, const std::vector<ChangedByte>& changes,
                                 const Bytes& result) {
    for (const ChangedByte& change : changes) {
      SCOPED_TRACE("byte " + std::to_string(change.at) + " changed");
      Bytes changed = stopped;
      changed[static_cast<size_t>(change.at)] ^= change.mask;
      test::WriteFileBytes(path_, changed);
      const std::string said = Restart();
      EXPECT_NE(said.find("An interrupted edit was not applied: " + change.said), std::string::npos)
          << said;
      EXPECT_TRUE(test::ReadFileBytes(path_) == changed) << "the file was written";
      ASSERT_EQ(test::JournalNames().size(), 1u);
    }
    test::WriteFileBytes(path_, stopped);
    EXPECT_NE(Restart().find("An interrupted edit was completed from its journal."),
              std::string::npos);
    EXPECT_TRUE(test::ReadFileBytes(path_) == result);
  }

  test::TempDir dir_;
  std::string path_;
  test::RecordingHost host_;
  TrimJob job_{host_};
};

class FormatStoppedEdit : public FormatJournalTest,
                          public testing::WithParamInterface<FormatEditCase> {};

// The process dies at call n (inside the write, when it is one): every later call fails. Then
// the next start recovers. Once the journal exists the edit must be finished, not refused.
TEST_P(FormatStoppedEdit, AtEveryFileCallRecoveryGivesTheUninterruptedResult) {
  const FormatEditCase& edit = GetParam();
  const Bytes original = edit.fixture();
  const TrimSettings settings = test::EditSettings(edit.edit);
  test::WriteFileBytes(path_, original);
  ASSERT_TRUE(RunJob(settings));
  const std::vector<fc::Call> trace = fc::CallTrace();
  const Bytes result = test::ReadFileBytes(path_);
  ASSERT_TRUE(result != original) << "the plan changes nothing";
  if (edit.edit.fade > 0) {
    const FadePlan fades{edit.edit.keepStart ? 0 : 160, 160};
    ASSERT_EQ(job_.Plan().edit.fade, fades) << "the cuts get their fades";
  }
  int runs = 0;
  int finished = 0;
  for (long n = 1; n <= static_cast<long>(trace.size()); ++n) {
    std::vector<long> tears = {-1};
    if (trace[n - 1] == fc::Call::kWrite) tears = {0, 1, 511, 512, 4099, 1L << 40};
    for (const long torn : tears) {
      SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(trace.size()) + ", torn " +
                   std::to_string(torn));
      test::WriteFileBytes(path_, original);
      fc::SetFaultPlan({n, EIO, false, true, torn});
      RunJob(settings);
      fc::ClearFaultPlan();
      const std::string said = Restart();
      const Bytes after = test::ReadFileBytes(path_);
      ++runs;
      if (after == result) ++finished;
      ASSERT_EQ(said.find("Not recovered"), std::string::npos) << said;
      ASSERT_TRUE(after == result || (after == original && said.empty()))
          << "neither the result nor the untouched original; the start said:\n"
          << said;
      ASSERT_TRUE(test::JournalNames().empty()) << "a journal was left behind";
      ASSERT_EQ(fc::OpenDescriptors(), 0);
    }
  }
  std::printf("%s: %zu calls, %d stopped runs, %d finished by the next start or the run itself\n",
              edit.name, trace.size(), runs, finished);
}

// A journal brought back after its edit finished, at any state it passed through: the file stays
// the result.
TEST_P(FormatStoppedEdit, AJournalBroughtBackAfterTheEditChangesNothing) {
  const FormatEditCase& edit = GetParam();
  const Bytes original = edit.fixture();
  test::WriteFileBytes(path_, original);
  test::JournalSnapshots snapshots;
  ASSERT_TRUE(RunTakingSnapshots(test::EditSettings(edit.edit), snapshots));
  const Bytes result = test::ReadFileBytes(path_);
  ASSERT_TRUE(result != original) << "the plan changes nothing";
  ASSERT_GE(snapshots.All().size(), 2u) << "the journal was not seen under its name";
  const int refused = test::BringEachBack(snapshots, path_, result);
  std::printf("%s: %zu journal states brought back twice each, %d times refused\n", edit.name,
              snapshots.All().size(), refused);
}

// The same after the file was edited again (normalized where it lies to another level): the audio
// is neither as the first edit read it nor as it wrote it, and the file stays as the later edit
// left it.
TEST_P(FormatStoppedEdit, AJournalBroughtBackAfterALaterEditChangesNothing) {
  const FormatEditCase& edit = GetParam();
  test::WriteFileBytes(path_, edit.fixture());
  test::JournalSnapshots snapshots;
  ASSERT_TRUE(RunTakingSnapshots(test::EditSettings(edit.edit), snapshots));
  const Bytes result = test::ReadFileBytes(path_);
  ASSERT_TRUE(RunJob(LaterNormalization()));
  const Bytes later = test::ReadFileBytes(path_);
  ASSERT_TRUE(later != result) << "the later edit changes nothing";
  test::BringEachBack(snapshots, path_, later);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatStoppedEdit, testing::ValuesIn(kFormatEdits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

class FormatPowerCut : public FormatJournalTest,
                       public testing::WithParamInterface<FormatEditCase> {};

// The power fails instead of each sync: the disk keeps what was synced and a random subset of the
// sectors written since (test::DiskModel). The next start gives the result or the original.
TEST_P(FormatPowerCut, AtEverySyncPointRecoveryGivesTheResultOrTheOriginal) {
  const FormatEditCase& edit = GetParam();
  const Bytes original = edit.fixture();
  const TrimSettings settings = test::EditSettings(edit.edit);
  test::WriteFileBytes(path_, original);
  ASSERT_TRUE(RunJob(settings));
  const std::vector<fc::Call> trace = fc::CallTrace();
  const Bytes result = test::ReadFileBytes(path_);
  const int cuts = test::CutAtEverySync(
      trace, path_, original, result, [&] { RunJob(settings); }, Restart, 34);
  std::printf("%s: %d power cuts recovered\n", edit.name, cuts);
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatPowerCut, testing::ValuesIn(kSyncedFormatEdits),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// An RF64 scaling in place stopped right before its commit: its journal says that only the commit
// is left, and the header is still as read.
class FinishingJournal : public FormatJournalTest {
 protected:
  std::string StopBeforeCommit() {
    original_ = SongBytes(kRf64S24, 0, 0);
    settings_ = test::EditSettings({.normalize = true, .endSilence = 3});
    test::WriteFileBytes(path_, original_);
    EXPECT_TRUE(RunJob(settings_));
    result_ = test::ReadFileBytes(path_);
    const std::vector<fc::Call> trace = fc::CallTrace();
    long lastWrite = 0;  // the commit's one write of the canonical header
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace[i] == fc::Call::kWrite) lastWrite = static_cast<long>(i) + 1;
    }
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({lastWrite, EIO, false, true, 0});
    EXPECT_FALSE(RunJob(settings_));
    fc::ClearFaultPlan();
    const std::vector<std::string> names = test::JournalNames();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : JournalDirectory() + "/" + names.front();
  }

  Bytes original_;
  Bytes result_;
  TrimSettings settings_;
};

TEST_F(FinishingJournal, AHeaderNeitherAsReadNorAsCommittedIsRefused) {
  const std::string journal = StopBeforeCommit();
  ASSERT_FALSE(journal.empty());
  const Bytes stopped = test::ReadFileBytes(path_);
  // Byte 58: the channel count of the fmt chunk after the ds64 chunk.
  const std::string header = "the file has changed since (its header)";
  ExpectRefusedThenFinished(stopped, {{1, 0x40, header}, {20, 0x40, header}, {58, 0x40, header}},
                            result_);
}

TEST_F(FinishingJournal, AJournalOfAnotherFormatVersionIsRefusedWithItsReason) {
  const std::string journal = StopBeforeCommit();
  ASSERT_FALSE(journal.empty());
  const Bytes stopped = test::ReadFileBytes(path_);
  Bytes older = test::ReadFileBytes(journal);
  older[7] = 3;  // the version byte of the journal's magic
  test::WriteFileBytes(journal, older);
  const std::string said = Restart();
  EXPECT_NE(said.find("An interrupted edit was not applied: the journal was written by another "
                      "version of Quorvel (journal format 3; this one reads format " +
                      std::to_string(kJournalFormat) + ")"),
            std::string::npos)
      << said;
  EXPECT_TRUE(test::ReadFileBytes(path_) == stopped);
  EXPECT_TRUE(test::ReadFileBytes(journal) == older);
}

// A trim with fades stopped at the fade-in's write: its journal says that the pass is done and the
// fades are to be written, and the file holds the audio as the cut left it.
class FadingJournal : public FormatJournalTest {
 protected:
  // Returns where the fade-in lies in the file; endAt_: where the kept audio ends.
  int64_t StopAtTheFadeIn() {
    original_ = NoisyEndsBytes(kS24, 0);
    settings_ = test::EditSettings({.truncate = true, .fade = 20});
    test::WriteFileBytes(path_, original_);
    test::WritePositions writes;
    fc::SetCallObserver(test::WritePositions::Observe, &writes);
    EXPECT_TRUE(RunJob(settings_));
    fc::SetCallObserver(nullptr, nullptr);
    result_ = test::ReadFileBytes(path_);
    const int64_t fadeIn = 44 + int64_t{job_.Plan().startCut} * kS24.BlockAlign();
    endAt_ = 44 + job_.Plan().endPos * kS24.BlockAlign();
    const long call = writes.CallOfFirstWriteAt(fadeIn, fc::CallTrace());
    test::WriteFileBytes(path_, original_);
    fc::SetFaultPlan({call, EIO, false, true, 0});
    EXPECT_FALSE(RunJob(settings_));
    fc::ClearFaultPlan();
    EXPECT_EQ(test::JournalNames().size(), 1u);
    return fadeIn;
  }

  Bytes original_;
  Bytes result_;
  TrimSettings settings_;
  int64_t endAt_ = 0;
};

TEST_F(FadingJournal, AFadeNeitherAsCutNorAsFadedIsRefused) {
  const int64_t fadeIn = StopAtTheFadeIn();
  const Bytes stopped = test::ReadFileBytes(path_);
  ASSERT_TRUE(stopped == original_) << "nothing of the file was written before the fades";
  {
    EditJournal::Loaded loaded =
        EditJournal::Load(JournalDirectory() + "/" + test::JournalNames().front());
    ASSERT_TRUE(loaded.journal) << MismatchText(loaded.refusal);
    EXPECT_EQ(loaded.resume.stage, EditStage::kFading);
    EXPECT_EQ(StoppedEditOf(loaded.journal->Head(), loaded.resume).stage,
              StoppedEdit::Stage::kFading);
  }
  // A byte of the fade-in (its tenth frame), and one of the end of the audio before the fade-out
  // (160 frames).
  ExpectRefusedThenFinished(
      stopped,
      {{fadeIn + 10 * kS24.BlockAlign() + 1, 0x55,
        "the file has changed since (its audio: the fades)"},
       {endAt_ - 200 * kS24.BlockAlign(), 0x55, "the file has changed since (its audio)"}},
      result_);
}

}  // namespace
}  // namespace quorvel
