// SPDX-License-Identifier: MIT
// The wording module: an entry's title and lines are written from the report's facts alone, in
// the fixed order of their sections, and a later stage of a report only adds to an earlier one.

#include "job/report_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "job/recovery_text.h"
#include "job/refusal_text.h"
#include "job/report_log.h"
#include "job/undo_restore.h"
#include "job/undo_text.h"
#include "support/report_fixtures.h"

namespace quorvel {
namespace {

using Lines = std::vector<std::string>;

class ReportText : public testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_NUMERIC, "C"); }
};

// 10 s at 44100 Hz, 2000 frames cut at the start; the report of a run that asked for nothing else.
TrimPlan CutPlan() {
  TrimPlan plan;
  plan.frames = 441000;
  plan.startCut = 2000;
  plan.endPos = plan.frames;
  plan.nothingChanged = false;
  return plan;
}

InterruptedEdit Edit(RefusalCode refusal) {
  InterruptedEdit edit;
  edit.journalPath = "/state/j.journal";
  edit.refusal = refusal;
  return edit;
}

InterruptedEdit Applied() {
  InterruptedEdit edit;
  edit.journalPath = "/state/j.journal";
  edit.applied = true;
  return edit;
}

struct TitleCase {
  const char* name;
  FileReport report;
  std::string title;
};

TEST_F(ReportText, TitleIsTheNameThenHowTheEntryEndedOnceFinished) {
  FileReport failed = test::FinishedReport(test::BegunReport("dir/b.wav"), FileOutcome::kFailed);
  failed.errorCode = 101;
  failed.errorText = "Disk full";
  FileReport ownFault = test::FinishedReport(test::BegunReport("dir/b.wav"), FileOutcome::kFailed);
  ownFault.errorText = "std::bad_alloc";
  FileReport cleaned = test::FinishedReport(test::BegunReport("dir/a.wav"), FileOutcome::kCleaned);
  cleaned.plan = CutPlan();
  FileReport unchanged =
      test::FinishedReport(test::BegunReport("a.wav"), FileOutcome::kNothingToDo);
  unchanged.plan = TrimPlan{};
  FileReport previewed = cleaned;
  previewed.preview = true;
  previewed.outcome = FileOutcome::kPreviewed;
  FileReport inProgress = cleaned;
  inProgress.finished = false;
  FileReport refused = test::FinishedReport(test::BegunReport("/m/x.wav"), FileOutcome::kRefused);
  refused.refusal = RefusalCode::kNotPcm;
  // An I/O error while a refused file is closed: both, in that order.
  FileReport refusedThenFailed = refused;
  refusedThenFailed.outcome = FileOutcome::kFailed;
  refusedThenFailed.errorCode = 101;
  refusedThenFailed.errorText = "Disk full";
  FileReport tooShort = test::FinishedReport(test::BegunReport("short.wav"), FileOutcome::kRefused);
  tooShort.refusal = RefusalCode::kTooShort;
  tooShort.detail.frames = 22050;
  tooShort.detail.sampleRate = 22050;
  // A file whose own journal was applied at the intake, and whose plan then changed nothing.
  FileReport recoveredFile = unchanged;
  recoveredFile.outcome = FileOutcome::kRecovered;
  recoveredFile.interruptedEdits = {Applied()};

  FileReport journal;
  journal.kind = EntryKind::kJournal;
  journal.path = "/music/song.wav";
  journal.interruptedEdits = {Applied()};
  journal = test::FinishedReport(journal, FileOutcome::kRecovered);
  FileReport journalLeft = journal;
  journalLeft.path.clear();  // the journal names no file: the entry is named after the journal
  journalLeft.interruptedEdits = {Edit(RefusalCode::kJournalRefused)};
  journalLeft.outcome = FileOutcome::kNotRecovered;
  FileReport folder;
  folder.kind = EntryKind::kStateFolder;
  folder.path = "/state";
  InterruptedEdit unusable = Edit(RefusalCode::kStateFolderUnusable);
  unusable.errorText = "the journal folder /state is a symbolic link";
  folder.interruptedEdits = {unusable};
  folder = test::FinishedReport(folder, FileOutcome::kNotRecovered);
  FileReport dropped =
      test::FinishedReport(test::BegunReport("/home/u/empty//"), FileOutcome::kRefused);
  dropped.kind = EntryKind::kFolder;
  dropped.refusal = RefusalCode::kNoWavFiles;

  const TitleCase cases[] = {
      {.name = "in progress: the name alone", .report = inProgress, .title = "a.wav"},
      {.name = "cleaned", .report = cleaned, .title = "a.wav - Done."},
      {.name = "nothing changed", .report = unchanged, .title = "a.wav - No silence found."},
      {.name = "previewed", .report = previewed, .title = "a.wav - Preview - would be cleaned."},
      {.name = "refused", .report = refused, .title = "x.wav - Not a PCM WAV file!"},
      {.name = "refused, then an I/O error",
       .report = refusedThenFailed,
       .title = "x.wav - Not a PCM WAV file! - Disk full"},
      {.name = "too short, its length in the title",
       .report = tooShort,
       .title = "short.wav - File too small to be processed (1.00s) !"},
      {.name = "an I/O error", .report = failed, .title = "b.wav - Disk full"},
      {.name = "the job's own fault leaves the name", .report = ownFault, .title = "b.wav"},
      {.name = "recovered at the intake: the plan's title",
       .report = recoveredFile,
       .title = "a.wav - No silence found."},
      {.name = "an edit recovered in its own entry",
       .report = journal,
       .title = "song.wav - Recovered."},
      {.name = "an edit left, named after its journal",
       .report = journalLeft,
       .title = "j.journal - Not recovered!"},
      {.name = "the journal folder, its reason capitalized",
       .report = folder,
       .title = "The journal folder /state is a symbolic link - Not recovered!"},
      {.name = "a dropped folder without WAV files",
       .report = dropped,
       .title = "empty - No WAV files in this folder."},
  };
  for (const TitleCase& c : cases) {
    EXPECT_EQ(EntryTextOf(c.report).title, c.title) << c.name;
  }
}

TEST_F(ReportText, LinesComeInTheOrderOfTheirSections) {
  FileReport report = test::BegunReport("a.wav");
  InterruptedEdit pending = Edit(RefusalCode::kPendingUntilRun);
  report.interruptedEdits = {Applied(), pending};
  report.plan = CutPlan();
  report.plan->ditherHint.endFrames = 4410;
  report.changedSinceAnalysis = FileChange::kChangeTime;
  report.journalFolder = "/state";
  report.journalError = "Disk full";
  InterruptedEdit failed = Edit(RefusalCode::kRecoveryFailed);
  failed.errorText = "I/O error 5";
  report.editRecoveries = {failed};
  report.detail.code = DetailCode::kInterruptedEditFirst;
  report.writtenWhenErrorAt = "dir/first.wav";
  EXPECT_EQ(
      EntryTextOf(report).details,
      (Lines{
          "An interrupted edit was completed from its journal.",
          "An interrupted edit of this file is pending; it is finished at the next start that is "
          "not a preview (journal /state/j.journal).",
          "0.05s (2000 samples) has been removed from the beginning.",
          "No digital silence at the end, only audio below the silence level (dither or noise): "
          "analog silence (Options) would remove 0.10s (4410 samples).",
          "Another program changed the file since it was analysed (its change time); nothing was "
          "written.",
          "The journal of the edit could not be written in /state (Disk full); nothing was "
          "changed.",
          "An interrupted edit could not be completed (I/O error 5); it is tried again at the next "
          "start.",
          "Its interrupted edit comes first (see above): a start that is not a preview, with the "
          "file writable, finishes it; then the file can be cleaned.",
          "This file was already being written when the error at first.wav ended the batch, so its "
          "edit was not broken off.",
      }));
  report.preview = true;
  EXPECT_EQ(EntryTextOf(report).details.at(2),
            "0.05s (2000 samples) would be removed from the beginning.");
}

struct RecoveryCase {
  const char* name;
  InterruptedEdit edit;
  Lines inFileEntry;
  Lines inOwnEntry;
  std::string reason;
};

TEST(RecoveryText, EachOutcomeOfAnInterruptedEditHasItsLinesAndReason) {
  InterruptedEdit refused = Edit(RefusalCode::kJournalRefused);
  refused.mismatch = {.code = MismatchCode::kSizeChanged};
  InterruptedEdit unproven = Edit(RefusalCode::kFileUnproven);
  unproven.mismatch = {.code = MismatchCode::kFileUnproven};
  unproven.filePath = "/m/a.wav";
  unproven.stoppedAt = {.stage = StoppedEdit::Stage::kFinishing};
  InterruptedEdit undoRefused = Edit(RefusalCode::kJournalRefused);
  undoRefused.undo = true;
  undoRefused.undoReason = "its undo record is damaged";
  InterruptedEdit failed = Edit(RefusalCode::kRecoveryFailed);
  failed.errorText = "Disk full";
  const std::string notApplied =
      "An interrupted edit was not applied: the file has changed since (its size). Nothing was "
      "written; its journal is kept as /state/j.journal.";
  const RecoveryCase cases[] = {
      {.name = "applied",
       .edit = Applied(),
       .inFileEntry = {"An interrupted edit was completed from its journal."},
       .inOwnEntry = {"An interrupted edit was completed from its journal."},
       .reason = ""},
      {.name = "refused",
       .edit = refused,
       .inFileEntry = {notApplied},
       .inOwnEntry = {notApplied},
       .reason = "the file has changed since (its size)"},
      {.name = "unproven: the state, and the command that finishes it",
       .edit = unproven,
       .inFileEntry =
           {"An interrupted edit was not applied: the file's disk has another device number now, "
            "and nothing shows that it is the same file. Nothing was written; its journal is kept "
            "as /state/j.journal.",
            "The edit of /m/a.wav its audio is rewritten; the truncation and the new header are "
            "missing. If it is the file that was being cleaned, \"quorvel --recover "
            "/state/j.journal /m/a.wav\" checks its content and finishes the edit."},
       .inOwnEntry = {},  // the same, below
       .reason = "the file's disk has another device number now, and nothing shows that it is "
                 "the same file"},
      {.name = "an undo refused: in the undo's own words",
       .edit = undoRefused,
       .inFileEntry = {"An interrupted undo was not applied: its undo record is damaged. Nothing "
                       "was written; its journal is kept as /state/j.journal."},
       .inOwnEntry = {"An interrupted undo was not applied: its undo record is damaged. Nothing "
                      "was written; its journal is kept as /state/j.journal."},
       .reason = "its undo record is damaged"},
      {.name = "failed",
       .edit = failed,
       .inFileEntry = {"An interrupted edit could not be completed (Disk full); it is tried again "
                       "at the next start."},
       .inOwnEntry = {"An interrupted edit could not be completed (Disk full); it is tried again "
                      "at the next start."},
       .reason = "it could not be completed (Disk full)"},
      {.name = "busy",
       .edit = Edit(RefusalCode::kJournalBusy),
       .inFileEntry = {"Another Quorvel is editing this file."},
       .inOwnEntry = {"Another Quorvel is editing this file."},
       .reason = "another Quorvel is editing this file"},
      {.name = "pending: said of the file in its entry, of the journal in its own",
       .edit = Edit(RefusalCode::kPendingUntilRun),
       .inFileEntry = {"An interrupted edit of this file is pending; it is finished at the next "
                       "start that is not a preview (journal /state/j.journal)."},
       .inOwnEntry = {"An interrupted edit is pending (journal /state/j.journal); the next start "
                      "that is not a preview finishes it."},
       .reason = "a preview writes nothing"},
      {.name = "left for the next start after an earlier file's error, without a line",
       .edit = Edit(RefusalCode::kBatchEnded),
       .inFileEntry = {},
       .inOwnEntry = {},
       .reason = "an earlier file's error ended the batch"},
  };
  for (const RecoveryCase& c : cases) {
    EXPECT_EQ(RecoveryLines(c.edit, EntryKind::kFile), c.inFileEntry) << c.name;
    const Lines own = c.edit.refusal == RefusalCode::kFileUnproven ? c.inFileEntry : c.inOwnEntry;
    EXPECT_EQ(RecoveryLines(c.edit, EntryKind::kJournal), own) << c.name;
    EXPECT_EQ(RecoveryReason(c.edit), c.reason) << c.name;
    EXPECT_EQ(RecoverCommand(c.edit).empty(), c.edit.refusal != RefusalCode::kFileUnproven)
        << c.name;
  }
}

struct MismatchCase {
  JournalMismatch mismatch;
  const char* text;
};

// Why a journal was not applied, in the words of the entry's line and of --json's reason.
TEST(RecoveryText, EachMismatchOfAJournalAndItsFileHasItsWords) {
  const MismatchCase cases[] = {
      {.mismatch = {.code = MismatchCode::kNone}, .text = ""},
      {.mismatch = {.code = MismatchCode::kJournalCantOpen,
                    .errorCode = 5,
                    .errorText = "File access denied"},
       .text = "the journal can't be opened (File access denied)"},
      {.mismatch = {.code = MismatchCode::kJournalNotOwn},
       .text = "the journal is not the user's own"},
      {.mismatch = {.code = MismatchCode::kJournalDamaged}, .text = "the journal is damaged"},
      {.mismatch = {.code = MismatchCode::kNewestRecordDamaged},
       .text = "the journal is damaged (its newest record)"},
      {.mismatch = {.code = MismatchCode::kOtherJournalFormat,
                    .journalFormat = 7,
                    .readFormat = 12},
       .text = "the journal was written by another version of Quorvel (journal format 7; this one "
               "reads format 12)"},
      {.mismatch = {.code = MismatchCode::kJournalRenamed},
       .text = "the journal's name is not the one of its file (a copied or renamed journal)"},
      {.mismatch = {.code = MismatchCode::kJournalUnreadable,
                    .errorCode = 100,
                    .errorText = "Read beyond end of file"},
       .text = "the journal can't be read (Read beyond end of file)"},
      {.mismatch = {.code = MismatchCode::kFileGone}, .text = "the file is no longer there"},
      {.mismatch = {.code = MismatchCode::kFileCantOpen,
                    .errorCode = 4,
                    .errorText = "Too many open files"},
       .text = "the file can't be opened (Too many open files)"},
      {.mismatch = {.code = MismatchCode::kFileReplaced}, .text = "the file was moved or replaced"},
      {.mismatch = {.code = MismatchCode::kFileUnproven},
       .text = "the file's disk has another device number now, and nothing shows that it is the "
               "same file"},
      {.mismatch = {.code = MismatchCode::kSizeChanged},
       .text = "the file has changed since (its size)"},
      {.mismatch = {.code = MismatchCode::kHeaderChanged},
       .text = "the file has changed since (its header)"},
      {.mismatch = {.code = MismatchCode::kAudioChanged},
       .text = "the file has changed since (its audio)"},
      {.mismatch = {.code = MismatchCode::kRewrittenBlocksChanged},
       .text = "the file has changed since (its audio: the blocks already rewritten)"},
      {.mismatch = {.code = MismatchCode::kAudioFinishedAlready},
       .text = "the file has changed since (its audio: the edit may have been finished already)"},
      {.mismatch = {.code = MismatchCode::kFadesChanged},
       .text = "the file has changed since (its audio: the fades)"},
      {.mismatch = {.code = MismatchCode::kCommitRegionsChanged},
       .text = "the file has changed since (its header or tags, which the commit writes)"},
  };
  for (const MismatchCase& c : cases) {
    EXPECT_EQ(MismatchText(c.mismatch), c.text) << static_cast<int>(c.mismatch.code);
  }
}

struct StoppedCase {
  StoppedEdit stopped;
  const char* text;
};

// Where an edit stopped, for the line under a file nothing shows to be the journal's own.
TEST(RecoveryText, EachStageAnEditStopsAtHasItsWords) {
  using Stage = StoppedEdit::Stage;
  const StoppedCase cases[] = {
      {.stopped = {.stage = Stage::kStarted},
       .text = "nothing of its audio was rewritten yet; zero frames may have been appended"},
      {.stopped = {.stage = Stage::kStarted, .scaledInPart = true},
       .text = "it stopped before or in the scaling of its audio, which may be scaled in part (the "
               "journal tells every sector apart); zero frames may have been appended"},
      {.stopped = {.stage = Stage::kBlock, .at = 3, .of = 9},
       .text = "it stopped in the rewrite pass, at block 3 of 9: until it is finished the file's "
               "header does not describe its audio"},
      {.stopped = {.stage = Stage::kStep, .at = 1, .of = 36},
       .text = "it stopped in the rewrite pass, at step 1 of 36: until it is finished the file's "
               "header does not describe its audio"},
      {.stopped = {.stage = Stage::kFading},
       .text = "its audio is rewritten; the fades at its cuts, the truncation and the new header "
               "are missing"},
      {.stopped = {.stage = Stage::kFinishing},
       .text = "its audio is rewritten; the truncation and the new header are missing"},
  };
  for (const StoppedCase& c : cases) {
    EXPECT_EQ(StoppedEditText(c.stopped), c.text) << static_cast<int>(c.stopped.stage);
  }
}

struct RefusalCase {
  RefusalCode refusal;
  std::string text;
};

TEST_F(ReportText, EachRefusalHasTheTitleTextOfItsCode) {
  DetailFacts facts;
  facts.frames = 110250;
  facts.sampleRate = 44100;
  const RefusalCase cases[] = {
      {.refusal = RefusalCode::kReadOnly, .text = "Can't process read-only files!."},
      {.refusal = RefusalCode::kFileBusy, .text = "another Quorvel is cleaning this file"},
      {.refusal = RefusalCode::kEditPending,
       .text = "Interrupted edit not recovered - file not processed!"},
      {.refusal = RefusalCode::kBadHeader, .text = "Bad header - probably not a WAV file!"},
      {.refusal = RefusalCode::kUnsupported, .text = "Unsuported WAV file!"},
      {.refusal = RefusalCode::kNoData, .text = "Missing data chunck - Unsuported WAV file"},
      {.refusal = RefusalCode::kNotPcm, .text = "Not a PCM WAV file!"},
      {.refusal = RefusalCode::kNotStereo, .text = "Not a Stereo WAV file!"},
      {.refusal = RefusalCode::kMetadataTooLarge,
       .text = "Tags and markers larger than 64 MiB - file not processed!"},
      {.refusal = RefusalCode::kTooShort, .text = "File too small to be processed (2.50s) !"},
      {.refusal = RefusalCode::kTooLargeWhenPadded, .text = "Unsuported WAV file!"},
      {.refusal = RefusalCode::kFileChanged,
       .text = "File changed since its analysis - not processed!"},
      {.refusal = RefusalCode::kBatchEnded,
       .text = "Batch ended by an error - file not processed!"},
      {.refusal = RefusalCode::kNoWavFiles, .text = "No WAV files in this folder."},
      {.refusal = RefusalCode::kNone, .text = ""},
  };
  for (const RefusalCase& c : cases) {
    EXPECT_EQ(RefusalText(c.refusal, facts), c.text) << RefusalName(c.refusal);
  }
}

struct DetailCase {
  const char* name;
  std::function<void(DetailFacts&)> facts;
  std::string line;
};

TEST_F(ReportText, EachDetailLineSaysItsFacts) {
  const DetailCase cases[] = {
      {.name = "nothing to say", .facts = [](DetailFacts&) {}, .line = ""},
      {.name = "scan windows against the length",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kScanWindowsTooLong;
             f.frames = 441000;
             f.sampleRate = 44100;
             f.startScan = 6;
             f.endScan = 8;
           },
       .line = "The file is 10.00s long; the scan windows of Options (6s at the start and 8s at "
               "the end) need at least 14.00s: choose shorter scan windows in Options, or trim one "
               "end only."},
      {.name = "one end only",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kScanWindowsTooLong;
             f.frames = 8000;
             f.sampleRate = 8000;
             f.endScan = 2;
           },
       .line = "The file is 1.00s long; the scan windows of Options (2s at the end) need at least "
               "2.00s: choose shorter scan windows in Options, or trim one end only."},
      {.name = "read-only for everyone, its mode in octal",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kReadOnlyForEveryone;
             f.mode = 0444;
           },
       .line = "The file is read-only for everyone (mode 0444): make it writable (chmod u+w) to "
               "clean it."},
      {.name = "another user's file",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kNotWritableByUser;
             f.owner = 1001;
             f.mode = 0640;
           },
       .line = "This user may not write it (it belongs to user 1001, mode 0640): make it writable "
               "for this user, or clean a copy of it."},
      {.name = "the chunks walked, quoted",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kNoDataChunk;
             f.chunkIds = {"fmt ", "LIST"};
             f.fileBytes = 120;
           },
       .line = "Its header ends without a \"data\" chunk (chunks found: \"fmt \", \"LIST\", 120 "
               "bytes in all): the file is cut short or its writer never finished it; write it "
               "again from its source."},
      {.name = "no chunk at all",
       .facts = [](DetailFacts& f) { f.code = DetailCode::kNoFormatChunk; },
       .line = "Its header has no usable \"fmt \" chunk before the audio (chunks found: none): the "
               "header is damaged; write the file again from its source."},
      {.name = "another kind of file",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kOtherKindOfFile;
             f.otherKind = OtherKind::kOtherRiff;
             f.riffType = "AVI ";
           },
       .line =
           "This is a RIFF file of type \"AVI \", not WAVE, not a WAV file: convert it to a PCM "
           "WAV file first (for example: ffmpeg -i FILE -c:a pcm_s16le OUT.wav, or sox FILE -b "
           "16 OUT.wav)."},
      {.name = "the format found, extensible with its sub-format",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kFormatFound;
             f.found = {.tag = 0xFFFE,
                        .subTag = 0x0055,
                        .channels = 1,
                        .bits = 16,
                        .blockAlign = 2,
                        .rate = 48000};
           },
       .line = "Found: format 0xFFFE (extensible) with sub-format 0x0055 (MPEG Layer 3 (MP3)), 1 "
               "channel, 16 bits, 48000 Hz, 2 bytes per frame; convert it to a PCM WAV file first "
               "(for example: ffmpeg -i FILE -c:a pcm_s16le OUT.wav, or sox FILE -b 16 "
               "OUT.wav)."},
      {.name = "a format the file object judged",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kFormatNotTaken;
             f.judged = FormatRefusal{.format = {.tag = 3,
                                                 .channels = 2,
                                                 .bitsPerSample = 16,
                                                 .blockAlign = 4,
                                                 .sampleRate = 44100}};
           },
       .line = "IEEE float of 16 bits, 2 channels, block align 4, 44100 Hz: floats of 32 and 64 "
               "bits are taken."},
      {.name = "a size the file object judged",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kRiffTooLarge;
             f.judged = FormatRefusal{.format = {}, .riffBytes = 4294967296};
           },
       .line = "A RIFF file of 4294967296 bytes: its 32-bit sizes count files below 4 GiB; RF64 "
               "files may be larger."},
      {.name = "a size the header look found",
       .facts =
           [](DetailFacts& f) {
             f.code = DetailCode::kRiffTooLarge;
             f.fileBytes = 4294967300;
           },
       .line = "The file holds 4294967300 bytes, more than the 32-bit sizes of a RIFF WAV file can "
               "count: write it as an RF64 file or split it."},
  };
  for (const DetailCase& c : cases) {
    DetailFacts facts;
    c.facts(facts);
    EXPECT_EQ(DetailLine(facts), c.line) << c.name;
  }
}

TEST(BatchEntries, TheBatchEntryNamesItsWordsAndOptionsAndNoneForOpen) {
  BatchStart start;
  start.fileWords = {"*.wav", "dir/b.wav"};
  start.settings.compactFile = false;
  start.settings.normalize = true;
  const std::vector<LogEntryText> entries = BatchEntries(start);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].title, "Batch processing *.wav dir/b.wav");
  // " no " after a piece that ends in a blank gives two blanks.
  EXPECT_EQ(entries[0].details,
            Lines{"options: trim begin - trim end -  no compact - truncate - normalize."});
  start.open = true;
  EXPECT_TRUE(BatchEntries(start).empty());

  EXPECT_TRUE(BatchEndEntries(BatchEnd{}).empty());
  BatchEnd none;
  none.noFilesMatching = true;
  const std::vector<LogEntryText> noFiles = {{"No files matching - batch processing aborted.", {}}};
  EXPECT_EQ(BatchEndEntries(none), noFiles);
}

struct FilesLeftCase {
  const char* name;
  FilesLeft left;
  std::string title;
  Lines details;
};

// The title counts the files named and the batch's files left, one or more; a batch that never
// ran is named whether or not other files were left with it.
TEST(FilesLeftText, TheEntryOfFilesLeftAloneCountsThemAll) {
  using Why = FilesLeft::Why;
  const std::string lastOne = "the last 1 of the batch of the command line";
  const std::string notRun = "the batch of the command line, which was not run";
  const FilesLeftCase cases[] = {
      {.name = "one file",
       .left = {.why = Why::kStopped, .paths = {"a.wav"}},
       .title = "Stopped - 1 file was not processed.",
       .details = {"a.wav"}},
      {.name = "one of the batch",
       .left = {.why = Why::kStopped, .paths = {}, .batchFiles = 1},
       .title = "Stopped - 1 file was not processed.",
       .details = {lastOne}},
      {.name = "one of the batch and a file",
       .left = {.why = Why::kStopped, .paths = {"a.wav"}, .batchFiles = 1},
       .title = "Stopped - 2 files were not processed.",
       .details = {lastOne, "a.wav"}},
      {.name = "the batch alone, not run",
       .left = {.why = Why::kStopped, .paths = {}, .batchFiles = 0, .batchNotRun = true},
       .title = "Stopped - the batch of the command line was not run.",
       .details = {}},
      {.name = "a file and the batch, not run",
       .left = {.why = Why::kStopped, .paths = {"a.wav"}, .batchFiles = 0, .batchNotRun = true},
       .title = "Stopped - 1 file was not processed.",
       .details = {"a.wav", notRun}},
      {.name = "closing",
       .left = {.why = Why::kClosing, .paths = {"b.wav", "c.wav", "d.wav"}},
       .title = "Closing - 3 files were not processed.",
       .details = {"b.wav", "c.wav", "d.wav"}},
      {.name = "after an error",
       .left = {.why = Why::kError, .paths = {"b.wav", "c.wav"}},
       .title = "Stopped by the error - 2 files were not processed.",
       .details = {"b.wav", "c.wav"}},
  };
  for (const FilesLeftCase& c : cases) {
    const LogEntryText text = FilesLeftText(c.left);
    EXPECT_EQ(text.title, c.title) << c.name;
    EXPECT_EQ(text.details, c.details) << c.name;
  }
}

TEST_F(ReportText, TheRunSummaryCountsEachOutcomeAndNamesTheRareOnesOnlyWhenThere) {
  OutcomeCounts counts;
  EXPECT_EQ(RunSummaryText(counts),
            "0 cleaned, 0 with nothing to do, 0 refused, 0 failed - 0.00s of audio removed");
  counts.Count(std::nullopt, FileOutcome::kCleaned, 1.5);
  counts.Count(std::nullopt, FileOutcome::kNothingToDo, 0);
  counts.Count(std::nullopt, FileOutcome::kRefused, 0);
  counts.Count(FileOutcome::kRefused, FileOutcome::kCleaned, 0.26);  // an entry that changed
  counts.Count(std::nullopt, FileOutcome::kRecovered, 0);
  counts.Count(std::nullopt, FileOutcome::kNotRecovered, 0);
  counts.notProcessed = 2;
  EXPECT_EQ(RunSummaryText(counts),
            "2 cleaned, 1 with nothing to do, 0 refused, 0 failed, 2 not processed, 1 recovered, "
            "1 not recovered - 1.76s of audio removed");
  counts.Count(std::nullopt, FileOutcome::kPreviewed, 2.5);  // what a run would remove
  EXPECT_EQ(RunSummaryText(counts),
            "2 cleaned, 1 with nothing to do, 0 refused, 0 failed, 1 previewed, 2 not processed, 1 "
            "recovered, 1 not recovered - 1.76s of audio removed, 2.50s would be removed by the "
            "preview");
  counts.Count(std::nullopt, FileOutcome::kPreviewed, 0.25);
  EXPECT_NE(RunSummaryText(counts).find(", 2.75s would be removed by the previews"),
            std::string::npos);
}

// The files whose cuts took audio of a neighbouring track: the cleaned ones after the audio
// removed, the previewed ones after what the previews would remove, failed ones not at all.
TEST_F(ReportText, TheRunSummaryCountsTheFilesThatLostAudioOfNeighbouringTracks) {
  OutcomeCounts counts;
  counts.Count(std::nullopt, FileOutcome::kCleaned, 6.0, true);
  counts.Count(std::nullopt, FileOutcome::kCleaned, 1.0, false);
  counts.Count(std::nullopt, FileOutcome::kPreviewed, 4.1, true);
  counts.Count(std::nullopt, FileOutcome::kFailed, 0, true);
  EXPECT_EQ(counts.remnantFiles, 1);
  EXPECT_EQ(counts.previewRemnantFiles, 1);
  EXPECT_EQ(RunSummaryText(counts),
            "2 cleaned, 0 with nothing to do, 0 refused, 1 failed, 1 previewed - 7.00s of audio "
            "removed, 1 file lost audio taken for another track, 4.10s would be removed by the "
            "preview, 1 file would lose audio taken for another track");
  counts.Count(std::nullopt, FileOutcome::kCleaned, 1.0, true);
  counts.Count(std::nullopt, FileOutcome::kPreviewed, 1.0, false);
  EXPECT_EQ(RunSummaryText(counts),
            "3 cleaned, 0 with nothing to do, 0 refused, 1 failed, 2 previewed - 8.00s of audio "
            "removed, 2 files lost audio taken for other tracks, 5.10s would be removed by the "
            "previews, 1 file would lose audio taken for another track");

  EXPECT_EQ(RemnantFilesText(0, kRunWording), "");
  EXPECT_EQ(RemnantFilesText(1, kPreviewWording),
            "1 file would lose audio taken for another track");
  EXPECT_EQ(RemnantFilesText(3, kPreviewWording),
            "3 files would lose audio taken for other tracks");
  EXPECT_EQ(RemnantNoticeText(0, kPreviewWording), "");
  EXPECT_EQ(RemnantNoticeText(1, kRunWording),
            "1 file lost audio taken for another track (its entry says how much; --keep-remnants "
            "keeps it)");
  EXPECT_EQ(RemnantNoticeText(2, kPreviewWording),
            "2 files would lose audio taken for other tracks (their entries say how much; "
            "--keep-remnants keeps it)");
}

TEST(OvertakenPreviewTitle, APreviewSaysWhatALaterRunCameTo) {
  EXPECT_EQ(OvertakenPreviewTitle("a.wav - Preview - would be cleaned.", FileOutcome::kCleaned),
            "a.wav - Preview - would be cleaned. - Cleaned since.");
  EXPECT_EQ(OvertakenPreviewTitle("a.wav - Preview - No silence found.", FileOutcome::kNothingToDo),
            "a.wav - Preview - No silence found. - Nothing to do since.");
}

// A sink that keeps every call as text.
class CallSink : public LogSink {
 public:
  void EntryAdded(const std::string& title, const std::string& path) override {
    calls.push_back("entry " + title + " @" + path);
  }
  void DetailAdded(const std::string& text) override { calls.push_back("  " + text); }
  void TitleChanged(const std::string& title) override { calls.push_back("title " + title); }
  Lines calls;
};

// A run that only undid files says only that; one that also cleaned files says it after the rest.
TEST_F(ReportText, TheRunSummaryCountsTheFilesAnUndoTook) {
  OutcomeCounts counts;
  for (const RestoreOutcome outcome :
       {RestoreOutcome::kRestored, RestoreOutcome::kRecovered, RestoreOutcome::kRefused,
        RestoreOutcome::kNothingKept, RestoreOutcome::kBusy, RestoreOutcome::kFailed}) {
    counts.CountUndo(outcome);
  }
  EXPECT_EQ(RunSummaryText(counts), "2 undone, 4 not undone");
  counts.CountUndo(RestoreOutcome::kUnchanged);
  counts.notProcessed = 1;
  EXPECT_EQ(RunSummaryText(counts),
            "2 undone, 4 not undone, 1 with nothing to undo, 1 not processed");
  counts.Count(std::nullopt, FileOutcome::kCleaned, 0.5);
  EXPECT_EQ(
      RunSummaryText(counts),
      "1 cleaned, 0 with nothing to do, 0 refused, 0 failed, 1 not processed - 0.50s of audio "
      "removed, 2 undone, 4 not undone, 1 with nothing to undo");
}

// The entry of a file that an undo of a run took: a file the run did not change has nothing to
// undo; one without the run's edit says why, as a line of its own.
TEST_F(ReportText, AnUndosEntrySaysWhatBecameOfTheFile) {
  struct UndoCase {
    RestoreOutcome outcome;
    std::string reason;
    LogEntryText text;
  };
  const std::vector<UndoCase> cases = {
      {RestoreOutcome::kUnchanged,
       "",
       {"a.wav - Nothing to undo.", {"The run did not change this file."}}},
      {RestoreOutcome::kNothingKept,
       "the store keeps no edit of it from the run being undone",
       {"a.wav - Not undone!", {"The store keeps no edit of it from the run being undone."}}},
      {RestoreOutcome::kNothingKept,
       "no edit of this file is kept to be undone",
       {"a.wav - Not undone!", {"No edit of this file is kept to be undone."}}},
      {RestoreOutcome::kRefused,
       "it was edited again after the run being undone",
       {"a.wav - Not undone!",
        {"Not given back: it was edited again after the run being undone; nothing was "
         "written."}}},
  };
  for (const UndoCase& c : cases) {
    RestoreResult result;
    result.path = "/music/a.wav";
    result.outcome = c.outcome;
    result.reason = c.reason;
    EXPECT_EQ(UndoEntryTextOf(result), c.text) << c.reason;
  }
}

TEST_F(ReportText, ReportLogShowsEachStageOnceAndOnlyWhatItAdds) {
  CallSink sink;
  ReportLog log(sink);
  FileReport report = test::BegunReport("dir/a.wav");
  log.EntryStarted(report);
  report.interruptedEdits = {Applied()};
  log.EntryReported(report);
  report.plan = CutPlan();
  log.EntryReported(report);
  log.EntryReported(report);  // nothing new
  report = test::FinishedReport(report, FileOutcome::kCleaned);
  log.EntryReported(report);
  EXPECT_EQ(sink.calls, (Lines{
                            "entry a.wav @dir/a.wav",
                            "  An interrupted edit was completed from its journal.",
                            "  0.05s (2000 samples) has been removed from the beginning.",
                            "title a.wav - Done.",
                        }));

  // A report that comes after an entry of the front end's own is not the current entry's.
  sink.calls.clear();
  log.Add({"Stopped - 1 file was not processed.", {"dir/c.wav"}});
  log.EntryReported(report);
  EXPECT_EQ(sink.calls, (Lines{"entry Stopped - 1 file was not processed. @", "  dir/c.wav"}));

  // An entry of its own names no path.
  sink.calls.clear();
  FileReport journal;
  journal.kind = EntryKind::kJournal;
  journal.path = "/m/s.wav";
  journal.interruptedEdits = {Applied()};
  log.EntryStarted(test::FinishedReport(journal, FileOutcome::kRecovered));
  EXPECT_EQ(sink.calls, (Lines{"entry s.wav @",
                               "  An interrupted edit was completed from its "
                               "journal.",
                               "title s.wav - Recovered."}));
}

}  // namespace
}  // namespace quorvel
