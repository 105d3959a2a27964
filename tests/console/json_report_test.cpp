// SPDX-License-Identifier: MIT
// The objects of --json, from results built here: the codes beside each reason, what became of
// an interrupted edit, the journal folder as an object of its own, and the summary's counts.

#include "console/json_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "job/report_text.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;

// A report written to a temporary file, and its objects read back.
class Report {
 public:
  Report() : file_(std::tmpfile()), report_(file_) {}
  ~Report() { std::fclose(file_); }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  JsonReport& operator*() { return report_; }
  JsonReport* operator->() { return &report_; }
  std::vector<Json> Objects() {
    std::fflush(file_);
    std::rewind(file_);
    std::vector<Json> objects;
    char line[8192];
    while (std::fgets(line, sizeof line, file_) != nullptr) objects.push_back(Json::parse(line));
    return objects;
  }

 private:
  std::FILE* file_;
  JsonReport report_;
};

FileReport Result(FileOutcome outcome, const std::string& path) {
  FileReport result;
  result.finished = true;
  result.outcome = outcome;
  result.path = path;
  return result;
}

// A plan that cuts 44 100 frames at 44 100 Hz at the start: one second.
TrimPlan OneSecondCut() {
  TrimPlan plan;
  plan.frames = 441000;
  plan.startCut = 44100;
  plan.endPos = 441000;
  plan.nothingChanged = false;
  return plan;
}

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(JsonReport, ARefusalHasItsCodeAndTheCodeOfItsLine) {
  FileReport refused = Result(FileOutcome::kRefused, "ro.wav");
  refused.refusal = RefusalCode::kReadOnly;
  refused.detail.code = DetailCode::kReadOnlyForEveryone;
  refused.detail.mode = 0444;
  const std::vector<std::string> lines = {
      "The file is read-only for everyone (mode 0444): make it writable (chmod u+w) to clean it."};
  Report report;
  report->FileFinished(refused);
  report->FileFinished(Result(FileOutcome::kCleaned, "a.wav"));
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].at("reason"), "Can't process read-only files!.");
  EXPECT_EQ(objects[0].at("refusal"), "read_only");
  EXPECT_EQ(objects[0].at("detail"), "read_only_for_everyone");
  EXPECT_EQ(objects[0].at("lines"), lines);
  EXPECT_TRUE(objects[0].at("interrupted_edit").is_null());
  EXPECT_TRUE(objects[1].at("refusal").is_null());
  EXPECT_TRUE(objects[1].at("detail").is_null());
  EXPECT_EQ(objects[1].at("lines"), std::vector<std::string>{});
  EXPECT_EQ(Keys(objects[0]), Keys(objects[1])) << "every file object has the same keys";
}

// The entry says why the edit was left, where its journal is kept and the command that finishes
// it; so does the object.
TEST(JsonReport, AnEditNotRecoveredSaysWhyWhereItsJournalIsAndHowToFinishIt) {
  InterruptedEdit edit;
  edit.journalPath = "/state/quorvel/1-2-3.journal";
  edit.refusal = RefusalCode::kFileUnproven;
  edit.mismatch = {.code = MismatchCode::kFileUnproven};
  edit.filePath = "/music/a.wav";
  FileReport left = Result(FileOutcome::kNotRecovered, "/music/a.wav");
  left.kind = EntryKind::kJournal;
  left.refusal = edit.refusal;
  left.interruptedEdits = {edit};
  FileReport applied = Result(FileOutcome::kRecovered, "moved.wav");
  InterruptedEdit completed;
  completed.applied = true;
  completed.journalPath = "/state/quorvel/4-5-6.journal";
  applied.interruptedEdits = {completed};
  Report report;
  report->FileFinished(left);
  report->FileFinished(applied);
  report->Summary(1);
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].at("outcome"), "not_recovered");
  const char* why =
      "the file's disk has another device number now, and nothing shows that it is the same file";
  EXPECT_EQ(objects[0].at("reason"), why);
  EXPECT_EQ(objects[0].at("refusal"), "file_unproven");
  const Json& kept = objects[0].at("interrupted_edit");
  EXPECT_EQ(kept.at("applied"), false);
  EXPECT_EQ(kept.at("journal"), "/state/quorvel/1-2-3.journal");
  EXPECT_EQ(kept.at("refusal"), "file_unproven");
  EXPECT_EQ(kept.at("reason"), why);
  EXPECT_EQ(kept.at("recover_command"),
            "quorvel --recover /state/quorvel/1-2-3.journal /music/a.wav");
  EXPECT_EQ(objects[1].at("outcome"), "recovered");
  const Json& done = objects[1].at("interrupted_edit");
  EXPECT_EQ(done.at("applied"), true);
  EXPECT_EQ(done.at("journal"), "/state/quorvel/4-5-6.journal");
  EXPECT_TRUE(done.at("refusal").is_null());
  EXPECT_TRUE(done.at("reason").is_null());
  EXPECT_TRUE(done.at("recover_command").is_null());
  EXPECT_EQ(Keys(kept), Keys(done));
  EXPECT_EQ(objects[2].at("recovered"), 1);
  EXPECT_EQ(objects[2].at("not_recovered"), 1);
  EXPECT_EQ(objects[2].at("files"), 2);
}

// The floor hint of each end (null without it), and the fades' frames.
TEST(JsonReport, TheNoiseFloorTheLevelThatTrimsItAndTheFades) {
  FileReport cleaned = Result(FileOutcome::kCleaned, "side.wav");
  TrimPlan plan = OneSecondCut();
  plan.floorHint.start = {176400, 4, -65.25, -53.5};  // -54 dB
  plan.edit.fade = {882, 0};
  cleaned.plan = plan;
  Report report;
  report->FileFinished(cleaned);
  report->FileFinished(Result(FileOutcome::kRefused, "x.wav"));
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 2u);
  const Json& floor = objects[0].at("noise_floor_start");
  EXPECT_EQ(floor.at("rms_db"), -65.25);
  EXPECT_EQ(floor.at("peak_db"), -53.5);
  EXPECT_EQ(floor.at("level_db"), -54);
  EXPECT_EQ(floor.at("frames"), 176400);
  EXPECT_EQ(floor.at("seconds"), 4.0);
  EXPECT_TRUE(objects[0].at("noise_floor_end").is_null());
  EXPECT_EQ(objects[0].at("fade_in_frames"), 882);
  EXPECT_EQ(objects[0].at("fade_out_frames"), 0);
  EXPECT_TRUE(objects[1].at("noise_floor_start").is_null()) << "no plan";
  EXPECT_TRUE(objects[1].at("fade_in_frames").is_null());
  EXPECT_EQ(Keys(objects[0]), Keys(objects[1]));
}

// A journal folder that can't be used is no file: an object of its own kind, not counted.
TEST(JsonReport, AJournalFolderThatCantBeUsedIsNoFile) {
  FileReport folder = Result(FileOutcome::kNotRecovered, "/home/u/.local/state/quorvel");
  folder.kind = EntryKind::kStateFolder;
  folder.refusal = RefusalCode::kStateFolderUnusable;
  InterruptedEdit unusable;
  unusable.refusal = RefusalCode::kStateFolderUnusable;
  unusable.errorText = "the journal folder /home/u/.local/state/quorvel is a symbolic link";
  folder.interruptedEdits = {unusable};
  Report report;
  report->FileFinished(folder);
  report->FileFinished(Result(FileOutcome::kNothingToDo, "a.wav"));
  report->Summary(0);
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].at("type"), "state_folder");
  EXPECT_EQ(objects[0].at("path"), "/home/u/.local/state/quorvel");
  EXPECT_EQ(objects[0].at("refusal"), "state_folder_unusable");
  EXPECT_EQ(objects[0].at("reason"),
            "the journal folder /home/u/.local/state/quorvel is a symbolic link");
  EXPECT_EQ(objects[0].at("lines"), EntryTextOf(folder).details);
  EXPECT_FALSE(objects[0].contains("outcome"));
  EXPECT_EQ(objects[1].at("type"), "file");
  EXPECT_EQ(objects[2].at("files"), 1);
  EXPECT_EQ(objects[2].at("not_recovered"), 0);
  EXPECT_EQ(objects[2].at("nothing_to_do"), 1);
}

// The audio cut from cleaned files only: a preview's would-be cut, a failed file's plan and a
// recovery add nothing.
TEST(JsonReport, SecondsRemovedCountOnlyTheCutsOfCleanedFiles) {
  Report report;
  for (const FileOutcome outcome : {FileOutcome::kCleaned, FileOutcome::kPreviewed,
                                    FileOutcome::kFailed, FileOutcome::kRecovered}) {
    FileReport result = Result(outcome, "a.wav");
    result.preview = outcome == FileOutcome::kPreviewed;
    result.plan = OneSecondCut();
    report->FileFinished(result);
  }
  report->Summary(1);
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 5u);
  EXPECT_DOUBLE_EQ(objects[4].at("seconds_removed").get<double>(), 1.0);
}

// The audio of neighbouring tracks that the cuts take, in frames at each end; 0 where a cut takes
// only silence, null without a plan.
TEST(JsonReport, TheRemnantsOfThePlan) {
  Report report;
  FileReport cleaned = Result(FileOutcome::kCleaned, "a.wav");
  cleaned.plan = OneSecondCut();
  cleaned.plan->startRemnant = {40000, 4100};
  report->FileFinished(cleaned);
  cleaned.plan->startRemnant = {};
  cleaned.plan->endRemnant = {7, 88};
  report->FileFinished(cleaned);
  report->FileFinished(Result(FileOutcome::kRefused, "b.wav"));
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].at("remnant_start"), 40000);
  EXPECT_EQ(objects[0].at("remnant_end"), 0);
  EXPECT_EQ(objects[1].at("remnant_start"), 0);
  EXPECT_EQ(objects[1].at("remnant_end"), 7);
  EXPECT_TRUE(objects[2].at("remnant_start").is_null());
  EXPECT_TRUE(objects[2].at("remnant_end").is_null());
}

// The summary counts the files whose cuts took audio of a neighbouring track, cleaned or (under
// --dry-run) previewed; a failed file's plan counts for nothing.
TEST(JsonReport, TheSummaryCountsTheFilesThatLostAudioOfNeighbouringTracks) {
  Report report;
  const struct {
    FileOutcome outcome;
    bool remnant;
  } files[] = {{FileOutcome::kCleaned, true},
               {FileOutcome::kPreviewed, true},
               {FileOutcome::kFailed, true},
               {FileOutcome::kCleaned, false}};
  for (const auto& file : files) {
    FileReport result = Result(file.outcome, "a.wav");
    result.plan = OneSecondCut();
    if (file.remnant) result.plan->endRemnant = {100, 88};
    report->FileFinished(result);
  }
  report->Summary(1);
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 5u);
  EXPECT_EQ(objects[4].at("remnant_files"), 2);
}

// The loudness before and after and the album's gain: null where no loudness was measured
// (peak mode), where the audio has none (silence), and for a file of no album.
TEST(JsonReport, TheLoudnessOfThePlan) {
  Report report;
  FileReport loud = Result(FileOutcome::kCleaned, "a.wav");
  loud.plan = OneSecondCut();
  LoudnessFacts& facts = loud.plan->loudness;
  facts.measured = true;
  facts.measurable = true;
  facts.lufsBefore = -20.5;
  facts.lufsAfter = -16.0;
  facts.truePeakBefore = -6.25;
  facts.truePeakAfter = -1.75;
  loud.plan->album.member = true;
  loud.plan->album.needed = true;
  loud.plan->album.gainDb = 4.5;
  report->FileFinished(loud);
  FileReport silent = Result(FileOutcome::kNothingToDo, "b.wav");
  silent.plan = OneSecondCut();
  silent.plan->loudness.measured = true;  // nothing passed the gates: no loudness
  silent.plan->album.member = true;       // an album that needs no gain
  silent.plan->album.gainDb = 2.0;
  report->FileFinished(silent);
  FileReport peak = Result(FileOutcome::kCleaned, "c.wav");
  peak.plan = OneSecondCut();
  report->FileFinished(peak);
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].at("loudness_before"), -20.5);
  EXPECT_EQ(objects[0].at("loudness_after"), -16.0);
  EXPECT_EQ(objects[0].at("true_peak_before"), -6.25);
  EXPECT_EQ(objects[0].at("true_peak_after"), -1.75);
  EXPECT_EQ(objects[0].at("album_gain_db"), 4.5);
  for (const char* key :
       {"loudness_before", "loudness_after", "true_peak_before", "true_peak_after"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(objects[1].at(key).is_null());
    EXPECT_TRUE(objects[2].at(key).is_null());
  }
  EXPECT_EQ(objects[1].at("album_gain_db"), 0.0);
  EXPECT_TRUE(objects[2].at("album_gain_db").is_null());
  EXPECT_EQ(Keys(objects[0]), Keys(objects[2]));
}

TEST(JsonReport, TheLayoutAndTheMarkersOfThePlan) {
  struct Case {
    SampleFormat format;
    const char* kind;
  };
  Report report;
  const std::vector<Case> cases = {
      {.format = {SampleKind::kUnsignedInt, 1, 2}, .kind = "unsigned"},
      {.format = {SampleKind::kSignedInt, 2, 2}, .kind = "signed"},
      {.format = {SampleKind::kSignedInt, 3, 6}, .kind = "signed"},
      {.format = {SampleKind::kFloat, 4, 1}, .kind = "float"},
  };
  for (const Case& c : cases) {
    FileReport result = Result(FileOutcome::kCleaned, "a.wav");
    result.plan = OneSecondCut();
    result.plan->format = c.format;
    MarkerMoves& moves = result.plan->metadata.moves;
    moves.cuePointsMoved = 1;
    moves.loopsMoved = 2;
    moves.regionsClipped = 4;
    moves.timeReferencesMoved = 8;
    moves.cuePointsRemoved = 16;
    moves.loopsRemoved = 32;
    moves.regionsRemoved = 64;
    moves.labelsRemoved = 128;
    report->FileFinished(result);
  }
  const std::vector<Json> objects = report.Objects();
  ASSERT_EQ(objects.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].kind);
    EXPECT_EQ(objects[i].at("sample_kind"), cases[i].kind);
    EXPECT_EQ(objects[i].at("bits_per_sample"), 8 * cases[i].format.bytesPerSample);
    EXPECT_EQ(objects[i].at("channels"), cases[i].format.channels);
    // Cue points, loops, regions and time references moved; loops, regions, their cue points
    // and labels removed.
    EXPECT_EQ(objects[i].at("markers_moved"), 1 + 2 + 4 + 8);
    EXPECT_EQ(objects[i].at("markers_removed"), 16 + 32 + 64 + 128);
  }
}

// Whatever an edit writes, its object says the file changed, also where the entry says "No silence
// found." (nothing was cut): a truncation of junk alone, a CD-style header that the commit
// corrects, ReplayGain tags, padding. A preview of the same file says what the run would do and
// writes nothing. The file's bytes are the judge.
TEST(JsonReport, ChangesFileIsTrueForEveryRunThatWritesTheFile) {
  struct WriteCase {
    const char* name = "";
    std::function<void(test::WavBuilder&)> fixture = nullptr;
    test::EditChoices choices = {};
    bool writeReplayGain = false;
    bool writes = false;
  };
  const auto junk = [](test::WavBuilder& wav) { wav.trailing = {1, 2, 3, 4, 5, 6, 7}; };
  // The RIFF size two bytes short: a CD ripper's header that the commit writes again.
  const auto riffShort = [](test::WavBuilder& wav) {
    wav.hasRiffSizeOverride = true;
    wav.riffSizeOverride = static_cast<int32_t>(36 + wav.frames.size() * 4 - 2);
  };
  const auto riffShortWithTags = [&riffShort](test::WavBuilder& wav) {
    riffShort(wav);
    wav.chunksBeforeData = {{"LIST", {'I', 'N', 'F', 'O'}}};
  };
  const WriteCase cases[] = {
      {.name = "a clean file", .choices = {.truncate = true}},
      {.name = "junk after the audio, truncated",
       .fixture = junk,
       .choices = {.truncate = true},
       .writes = true},
      {.name = "junk after the audio, kept", .fixture = junk, .choices = {.truncate = false}},
      {.name = "a CD header that its commit corrects", .fixture = riffShort, .writes = true},
      // With tags and markers to keep, such a header stays as it is.
      {.name = "the same header with tags kept",
       .fixture = riffShortWithTags,
       .choices = {.keepMetadata = true}},
      {.name = "ReplayGain tags written",
       .choices = {.keepMetadata = true},
       .writeReplayGain = true,
       .writes = true},
      {.name = "padding only", .choices = {.endSilence = 3}, .writes = true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WavBuilder wav;
    wav.frames = test::ToneFrames(200000);  // no silence at either end: nothing is cut
    if (c.fixture) c.fixture(wav);
    const std::vector<uint8_t> before = wav.Bytes();
    TrimSettings settings = test::EditSettings(c.choices);
    settings.writeReplayGain = c.writeReplayGain;
    test::RecordingHost host;
    TrimJob job(host);
    const std::string preview = dir.Write("preview.wav", before);
    job.PreviewFile(preview, settings);
    const std::string path = dir.Write("a.wav", before);
    ASSERT_TRUE(test::RunJob(job, path, settings).accepted);
    ASSERT_EQ(host.results.size(), 2u);
    Report report;
    for (const FileReport& result : host.results) report->FileFinished(result);
    const std::vector<Json> objects = report.Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(test::ReadFileBytes(path) != before, c.writes) << "the case is not what it says";
    EXPECT_EQ(test::ReadFileBytes(preview), before);
    EXPECT_EQ(objects[0].at("changes_file"), c.writes) << "the preview";
    EXPECT_EQ(objects[1].at("changes_file"), c.writes) << "the run";
  }
}

// Every code has a name of its own: a script tells them apart by it.
TEST(JsonReport, EveryCodeHasItsOwnName) {
  std::vector<std::string> names;
  for (int code = static_cast<int>(RefusalCode::kNone) + 1;
       code <= static_cast<int>(RefusalCode::kStateFolderUnusable); ++code) {
    const char* name = RefusalName(static_cast<RefusalCode>(code));
    ASSERT_NE(name, nullptr) << code;
    names.push_back(name);
  }
  for (int code = static_cast<int>(DetailCode::kNone) + 1;
       code <= static_cast<int>(DetailCode::kFormatFound); ++code) {
    const char* name = DetailName(static_cast<DetailCode>(code));
    ASSERT_NE(name, nullptr) << code;
    names.push_back(std::string("detail:") + name);
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(RefusalName(RefusalCode::kNone), nullptr);
  EXPECT_EQ(DetailName(DetailCode::kNone), nullptr);
}

}  // namespace
}  // namespace quorvel
