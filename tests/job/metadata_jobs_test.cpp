// SPDX-License-Identifier: MIT
// Whole jobs on files with tags and markers before and after the audio, in every mode: each
// metadata chunk is still reachable by a strict walk of the result, in its order, its payload as
// it was but for the positions that move with the audio; the audio is the kept audio.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/wav_file.h"
#include "job/trim_job.h"
#include "support/format_wav.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/wav_model.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kLead = 3000;  // zero frames cut at the start
constexpr int32_t kTone = 180000;
constexpr int32_t kTrail = 2000;  // zero frames cut at the end

uint32_t Get32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
         uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
}
void Put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
Bytes Text(const char* text) {
  return Bytes(text, text + std::strlen(text));
}

struct Found {
  std::string id;
  Bytes payload;
  bool operator==(const Found&) const = default;
};

struct Walked {
  std::vector<Found> chunks;  // all but fmt, data and fillers
  int64_t dataOffset = -1;
  uint32_t dataSize = 0;
  bool wellFormed = true;
  bool aligned = true;  // every chunk starts at an even offset
  int fillersAfterData = 0;
  Bytes behindRiff;  // bytes too few for a chunk header after the RIFF chunk's end
};

// A strict reader's walk: sizes plus pad bytes from byte 12 to the RIFF size's end, which must
// be the end of the file, or up to 7 bytes before it.
Walked WalkStrictly(const Bytes& file) {
  Walked walked;
  const std::string form(file.begin(), file.begin() + 4);
  const bool rf64 = form == "RF64" || form == "BW64";
  const uint64_t riffEnd =
      (rf64 ? Get32(file, 20) | uint64_t{Get32(file, 24)} << 32 : Get32(file, 4)) + 8;
  walked.wellFormed = riffEnd <= file.size() && file.size() - riffEnd < 8;
  if (!walked.wellFormed) return walked;
  walked.behindRiff.assign(file.begin() + static_cast<std::ptrdiff_t>(riffEnd), file.end());
  size_t at = 12;
  while (at + 8 <= riffEnd) {
    const std::string id(file.begin() + at, file.begin() + at + 4);
    const uint32_t size = Get32(file, at + 4);
    if (at % 2 != 0) walked.aligned = false;
    if (id == "data") {
      walked.dataOffset = static_cast<int64_t>(at + 8);
      walked.dataSize = rf64 ? Get32(file, 28) : size;
    }
    if (at + 8 + (id == "data" ? walked.dataSize : size) > riffEnd) {
      walked.wellFormed = false;
      return walked;
    }
    if (id == "JUNK" && walked.dataOffset >= 0) ++walked.fillersAfterData;
    if (id != "fmt " && id != "data" && id != "JUNK" && id != "ds64") {
      walked.chunks.push_back({id, Bytes(file.begin() + at + 8, file.begin() + at + 8 + size)});
    }
    at += 8 + static_cast<size_t>(id == "data" ? walked.dataSize : size);
    if ((id == "data" ? walked.dataSize : size) % 2 != 0) ++at;
  }
  if (at != riffEnd) walked.wellFormed = false;
  return walked;
}

Bytes CuePayload(uint32_t first, uint32_t second) {
  Bytes cue;
  Put32(cue, 2);
  uint32_t id = 1;
  for (const uint32_t position : {first, second}) {
    Put32(cue, id++);
    Put32(cue, position);
    const Bytes data = Text("data");
    cue.insert(cue.end(), data.begin(), data.end());
    Put32(cue, 0);
    Put32(cue, 0);
    Put32(cue, position);
  }
  return cue;
}

// A version-2 bext: its loudness fields are known until a normalization.
Bytes BextPayload(uint32_t timeReference, bool loudnessKnown = true) {
  Bytes bext(338, 'd');
  Put32(bext, timeReference);
  Put32(bext, 0);
  bext.insert(bext.end(), {2, 0});
  bext.resize(412, 'u');
  for (int field = 0; field < 5; ++field) {
    bext.insert(bext.end(), {static_cast<uint8_t>(loudnessKnown ? 0x9C : 0xFF),
                             static_cast<uint8_t>(loudnessKnown ? 0xFF : 0x7F)});
  }
  bext.resize(603, 'h');  // odd: written with its pad byte
  return bext;
}

const Bytes kInfo = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 's', 'o', 'n', 'g'};
const Bytes kId3 = {'I', 'D', '3', 4, 0};  // odd, and its writer left the pad byte out

// Tags before the audio, markers and tags after it, junk at the end.
test::WavBuilder Fixture() {
  test::WavBuilder wav;
  wav.padOddChunks = true;
  wav.frames = test::ZeroFrames(kLead);
  test::Append(wav.frames, test::PatternFrames(kTone));
  test::Append(wav.frames, test::ZeroFrames(kTrail));
  wav.chunksBeforeData = {{"LIST", kInfo}, {"bext", BextPayload(48000)}};
  const Bytes cue = CuePayload(100000, kLead + kTone + 100);  // the second in the cut end
  wav.trailing = Text("cue ");
  Put32(wav.trailing, static_cast<uint32_t>(cue.size()));
  wav.trailing.insert(wav.trailing.end(), cue.begin(), cue.end());
  const Bytes id3 = Text("id3 ");
  wav.trailing.insert(wav.trailing.end(), id3.begin(), id3.end());
  Put32(wav.trailing, static_cast<uint32_t>(kId3.size()));
  wav.trailing.insert(wav.trailing.end(), kId3.begin(), kId3.end());
  wav.trailing.insert(wav.trailing.end(), {0xFF, 0xFE, 0x01, 0x02, 0x03});  // junk
  return wav;
}

struct Mode {
  const char* name;
  test::EditChoices choices;
  bool trimBegin = true;
  bool trimEnd = true;
};

void PrintTo(const Mode& mode, std::ostream* os) {
  *os << mode.name;
}

class MetadataJobs : public ::testing::TestWithParam<Mode> {};

TEST_P(MetadataJobs, EveryChunkIsKeptAndThePositionsMoveWithTheAudio) {
  const Mode& mode = GetParam();
  test::TempDir dir;
  const test::WavBuilder wav = Fixture();
  const std::string path = dir.Write("tags.wav", wav.Bytes());
  TrimSettings settings = test::EditSettings(mode.choices);
  settings.keepMetadata = true;
  settings.trimBegin = mode.trimBegin;
  settings.trimEnd = mode.trimEnd;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, settings);
  ASSERT_TRUE(outcome.accepted);
  const TrimPlan& plan = outcome.plan;
  const int64_t frames = plan.FramesAfter();

  const Bytes result = test::ReadFileBytes(path);
  const Walked walked = WalkStrictly(result);
  EXPECT_TRUE(walked.wellFormed);
  EXPECT_TRUE(walked.aligned);
  const Bytes cue = CuePayload(
      static_cast<uint32_t>(std::clamp<int64_t>(100000 - plan.startCut, 0, frames)),
      static_cast<uint32_t>(std::clamp<int64_t>(kLead + kTone + 100 - plan.startCut, 0, frames)));
  const std::vector<Found> expected = {
      {"LIST", kInfo},
      {"bext", BextPayload(48000 + plan.startCut, !plan.normalization.due)},
      {"cue ", cue},
      {"id3 ", kId3}};
  EXPECT_EQ(walked.chunks, expected);
  EXPECT_EQ(walked.dataSize, 4 * frames);
  // The junk after the last chunk: truncated, or a filler with the dropped audio; where the end
  // stays put (not trimmed, so not truncated), what the id3 chunk's pad byte leaves of it is too
  // little for a filler and stays as it was.
  const Bytes junkLeft = mode.trimEnd ? Bytes() : Bytes({0xFE, 0x01, 0x02, 0x03});
  EXPECT_EQ(walked.behindRiff, junkLeft);

  // The audio: the kept frames, then the zero frames.
  WavFile edited;
  ASSERT_EQ(edited.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
  EXPECT_EQ(edited.DataOffset(), walked.dataOffset);
  ASSERT_EQ(edited.Frames(), frames);
  std::vector<StereoFrame> audio(static_cast<size_t>(frames));
  edited.ReadFrames(audio, 0, 0, static_cast<int32_t>(frames));
  edited.CloseUnchanged();
  if (!plan.normalization.due) {
    std::vector<StereoFrame> kept(wav.frames.begin() + plan.startCut,
                                  wav.frames.begin() + plan.endPos);
    test::Append(kept, test::ZeroFrames(static_cast<size_t>(plan.padFrames)));
    EXPECT_TRUE(std::memcmp(audio.data(), kept.data(), 4 * kept.size()) == 0);
  }
  if (plan.compaction.due) {
    EXPECT_EQ(walked.dataOffset, 44) << "the chunks follow the audio";
  }

  EXPECT_EQ(plan.metadata.chunks, 4);
  // Every mode cuts the start: the first cue point moves; the second, in the cut end, goes to the
  // new end unless it lies where the zero frames appended are.
  ASSERT_GT(plan.startCut, 0);
  const int32_t clamped = kLead + kTone + 100 - plan.startCut > frames ? 1 : 0;
  EXPECT_EQ(plan.metadata.moves.cuePointsClamped, clamped);
  EXPECT_EQ(plan.metadata.moves.cuePointsMoved, 2 - clamped);
  EXPECT_NE(host.EntryText(0).find("Tags and markers kept (4 chunks)"), std::string::npos)
      << host.EntryText(0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, MetadataJobs,
    ::testing::Values(Mode{.name = "TrimBothEnds", .choices = {.truncate = true}},
                      Mode{.name = "TrimStartOnly",
                           .choices = {.truncate = true},
                           .trimBegin = true,
                           .trimEnd = false},
                      Mode{.name = "NoTruncation", .choices = {}},
                      Mode{.name = "Compaction", .choices = {.compact = true, .truncate = true}},
                      Mode{.name = "CompactionWithoutTruncation", .choices = {.compact = true}},
                      Mode{.name = "EndSilence", .choices = {.truncate = true, .endSilence = 5}},
                      Mode{.name = "SectorPaddingNoTruncation", .choices = {.track2352 = true}},
                      Mode{.name = "Normalized", .choices = {.truncate = true, .normalize = true}},
                      Mode{.name = "Everything",
                           .choices = {.compact = true,
                                       .truncate = true,
                                       .normalize = true,
                                       .endSilence = 2,
                                       .track2352 = true}}),
    [](const ::testing::TestParamInfo<Mode>& param) { return std::string(param.param.name); });

// "No silence found." with tags, and nothing to truncate but tags: not a byte is written.
TEST(MetadataJobsUnchanged, AFileThatNeedsNoChangeKeepsEveryByte) {
  test::TempDir dir;
  test::WavBuilder wav = Fixture();
  wav.frames = test::PatternFrames(kTone);
  wav.trailing.resize(wav.trailing.size() - 5);  // no junk
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("tags.wav", original);
  TrimSettings settings = test::ShortWindowSettings();
  settings.keepMetadata = true;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, path, settings);
  ASSERT_TRUE(outcome.accepted);
  EXPECT_FALSE(outcome.plan.truncation.due);
  EXPECT_EQ(test::ReadFileBytes(path), original);
  EXPECT_NE(host.EntryText(0).find("No silence found."), std::string::npos) << host.EntryText(0);
}

// Junk after the last chunk with a trim of the start only (`-e`): the end is not trimmed, so it
// is not truncated either. A few stray bytes, too few for a filler's header, stay as they were
// behind the RIFF chunk: no chunk is made of them and the file does not grow; 8 and more become
// a filler of the same length. A trim of both ends truncates them.
TEST(MetadataJobsTail, StrayBytesAfterTheLastChunkNeverGrowTheFile) {
  struct TailCase {
    size_t junk;
    bool trimEnd;
    int64_t growth;   // bytes the file grows by, apart from the cut audio
    size_t leftJunk;  // stray bytes behind the RIFF chunk afterwards
    int fillers;      // fillers after the audio
  };
  const TailCase cases[] = {
      {.junk = 3, .trimEnd = false, .growth = 0, .leftJunk = 3, .fillers = 0},
      {.junk = 7, .trimEnd = false, .growth = 0, .leftJunk = 7, .fillers = 0},
      {.junk = 8, .trimEnd = false, .growth = 0, .leftJunk = 0, .fillers = 1},
      {.junk = 3, .trimEnd = true, .growth = -3, .leftJunk = 0, .fillers = 0},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.junk) + " stray bytes" +
                 (c.trimEnd ? ", both ends trimmed" : ""));
    test::TempDir dir;
    test::WavBuilder wav;
    wav.frames = test::ZeroFrames(kLead);
    test::Append(wav.frames, test::PatternFrames(kTone));
    const Bytes cue = CuePayload(100000, 150000);
    wav.trailing = Text("cue ");
    Put32(wav.trailing, static_cast<uint32_t>(cue.size()));
    wav.trailing.insert(wav.trailing.end(), cue.begin(), cue.end());
    const Bytes junk(c.junk, 0xA5);
    wav.trailing.insert(wav.trailing.end(), junk.begin(), junk.end());
    const Bytes original = wav.Bytes();
    const std::string path = dir.Write("tail.wav", original);
    TrimSettings settings = test::EditSettings({.truncate = true});
    settings.keepMetadata = true;
    settings.trimEnd = c.trimEnd;
    test::RecordingHost host;
    TrimJob job(host);
    const test::JobOutcome outcome = test::RunJob(job, path, settings);
    ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
    EXPECT_EQ(outcome.plan.startCut, kLead);
    const Bytes result = test::ReadFileBytes(path);
    EXPECT_EQ(static_cast<int64_t>(result.size()),
              static_cast<int64_t>(original.size()) + c.growth);
    const Walked walked = WalkStrictly(result);
    EXPECT_TRUE(walked.wellFormed);
    EXPECT_EQ(walked.behindRiff, Bytes(c.leftJunk, 0xA5));
    EXPECT_EQ(walked.fillersAfterData, c.fillers);
    EXPECT_EQ(walked.chunks,
              (std::vector<Found>{{"cue ", CuePayload(100000 - kLead, 150000 - kLead)}}));
  }
}

// An ID3v2.4 tag with a title and the ReplayGain frames given (ISO-8859-1 user texts), no
// padding: a value of another length changes the tag's size.
Bytes Id3Tag(const std::vector<std::pair<std::string, std::string>>& userTexts) {
  const auto frame = [](const char* id, const Bytes& content) {
    Bytes bytes = Text(id);
    const auto size = static_cast<uint32_t>(content.size());
    bytes.insert(bytes.end(),
                 {0, 0, static_cast<uint8_t>(size >> 7), static_cast<uint8_t>(size & 0x7F), 0, 0});
    bytes.insert(bytes.end(), content.begin(), content.end());
    return bytes;
  };
  Bytes body = frame("TIT2", {3, 'S', 'o', 'n', 'g'});
  for (const auto& [description, value] : userTexts) {
    Bytes content = {0};
    content.insert(content.end(), description.begin(), description.end());
    content.push_back(0);
    content.insert(content.end(), value.begin(), value.end());
    const Bytes bytes = frame("TXXX", content);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  Bytes tag = {'I',
               'D',
               '3',
               4,
               0,
               0,
               0,
               0,
               static_cast<uint8_t>(body.size() >> 7),
               static_cast<uint8_t>(body.size() & 0x7F)};
  tag.insert(tag.end(), body.begin(), body.end());
  return tag;
}

Bytes InfoWithComment(const std::string& comment) {
  Bytes list = Text("INFOINAM");
  Put32(list, 5);
  const Bytes name = Text("Song");
  list.insert(list.end(), name.begin(), name.end());
  list.insert(list.end(), {0, 0});
  list.insert(list.end(), {'I', 'C', 'M', 'T'});
  Put32(list, static_cast<uint32_t>(comment.size() + 1));
  list.insert(list.end(), comment.begin(), comment.end());
  list.push_back(0);
  if ((comment.size() + 1) % 2 != 0) list.push_back(0);
  return list;
}

Bytes IxmlWithPeak(const std::string& peak) {
  return Text(
      ("<BWFXML><REPLAYGAIN_TRACK_PEAK>" + peak + "</REPLAYGAIN_TRACK_PEAK></BWFXML>").c_str());
}

std::string Decimals(double value, int decimals, bool sign) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, value);
  return text;
}

// A normalization rewrites the ReplayGain values of every kind of tag for the new level; a run
// that does not change the level leaves every byte of them. The chunks change their sizes, so
// that a strict walk checks their sizes, their pad bytes and the RIFF size.
TEST(MetadataJobsReplayGain, ANormalizationRewritesTheValuesForTheNewLevel) {
  for (const bool normalize : {true, false}) {
    SCOPED_TRACE(normalize ? "normalized" : "trimmed only");
    test::TempDir dir;
    test::WavBuilder wav;
    wav.padOddChunks = true;
    wav.frames = test::ZeroFrames(kLead);
    test::Append(wav.frames, test::PatternFrames(kTone));
    // A quarter of full scale at most: the normalization raises it by about 12 dB.
    for (StereoFrame& frame : wav.frames) {
      frame.left = static_cast<int16_t>(frame.left / 4);
      frame.right = static_cast<int16_t>(frame.right / 4);
    }
    const Bytes id3 =
        Id3Tag({{"REPLAYGAIN_TRACK_GAIN", "+3.00 dB"}, {"replaygain_track_peak", "0.250000"}});
    wav.chunksBeforeData = {{"id3 ", id3},
                            {"LIST", InfoWithComment("REPLAYGAIN_ALBUM_GAIN=+1.50 dB")}};
    const Bytes ixml = IxmlWithPeak("0.25");
    wav.trailing = Text("iXML");
    Put32(wav.trailing, static_cast<uint32_t>(ixml.size()));
    wav.trailing.insert(wav.trailing.end(), ixml.begin(), ixml.end());
    const std::string path = dir.Write("rg.wav", wav.Bytes());
    TrimSettings settings = test::EditSettings({.truncate = true, .normalize = normalize});
    settings.keepMetadata = true;
    test::RecordingHost host;
    TrimJob job(host);
    const test::JobOutcome outcome = test::RunJob(job, path, settings);
    ASSERT_TRUE(outcome.accepted);
    ASSERT_EQ(outcome.plan.normalization.due, normalize);
    const Bytes result = test::ReadFileBytes(path);
    const Walked walked = WalkStrictly(result);
    EXPECT_TRUE(walked.wellFormed);
    EXPECT_TRUE(walked.aligned);
    std::vector<Found> expected = {
        {"id3 ", id3}, {"LIST", InfoWithComment("REPLAYGAIN_ALBUM_GAIN=+1.50 dB")}, {"iXML", ixml}};
    if (normalize) {
      // The gain of the 16-bit rule, and the peak of the audio as the file now holds it.
      const int32_t gain = test::ExpectedGain(test::PeakOf(wav.frames), NormalizeLevels()[6]);
      const double gainDb = 20 * std::log10(gain / 8192.0);
      int32_t peak = 0;
      for (size_t at = static_cast<size_t>(walked.dataOffset);
           at < static_cast<size_t>(walked.dataOffset) + walked.dataSize; at += 2) {
        peak = std::max(peak,
                        std::abs(int32_t{static_cast<int16_t>(result[at] | result[at + 1] << 8)}));
      }
      // The stored peak 0.25 scaled by the gain, or the audio's own peak where that is more.
      const std::string newPeak =
          Decimals(std::max(0.25 * gain / 8192.0, peak / 32768.0), 6, false);
      expected = {{"id3 ", Id3Tag({{"REPLAYGAIN_TRACK_GAIN", Decimals(3 - gainDb, 2, true) + " dB"},
                                   {"replaygain_track_peak", newPeak}})},
                  {"LIST", InfoWithComment(
                               "REPLAYGAIN_ALBUM_GAIN=" + Decimals(1.5 - gainDb, 2, true) + " dB")},
                  {"iXML", IxmlWithPeak(newPeak)}};
      EXPECT_NE(host.EntryText(0).find("): 4 ReplayGain values rewritten for the new level."),
                std::string::npos)
          << host.EntryText(0);
    } else {
      EXPECT_EQ(host.EntryText(0).find("ReplayGain"), std::string::npos) << host.EntryText(0);
    }
    EXPECT_EQ(walked.chunks, expected);
  }
}

TEST(MetadataJobsUnchanged, MoreThan64MiBOfMetadataIsRefusedUntouched) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(kTone);
  wav.trailing = Text("LIST");
  Put32(wav.trailing, static_cast<uint32_t>(kMaxMetadataBytes));
  wav.trailing.resize(wav.trailing.size() + kMaxMetadataBytes, 0);
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("big.wav", original);
  TrimSettings settings = test::ShortWindowSettings();
  settings.keepMetadata = true;
  test::RecordingHost host;
  TrimJob job(host);
  EXPECT_FALSE(test::RunJob(job, path, settings).accepted);
  EXPECT_NE(host.EntryText(0).find("Tags and markers larger than 64 MiB"), std::string::npos)
      << host.EntryText(0);
  EXPECT_TRUE(test::ReadFileBytes(path) == original);
  // Without keeping them, the file is processed as before.
  settings.keepMetadata = false;
  EXPECT_TRUE(test::RunJob(job, path, settings).accepted);
}

// A header that claims a sample rate so high that the end silence takes the file to the edge of
// the RIFF limit: the tags after the audio would take it past, so the file is refused at the
// analysis (the preview says so), before anything is written, as a padding too large for it.
TEST(MetadataJobsUnchanged, PaddingThatLeavesNoRoomForTheTagsIsRefused) {
  test::TempDir dir;
  test::WavBuilder wav;
  wav.frames = test::PatternFrames(1000);
  wav.trailing = Text("LIST");
  Put32(wav.trailing, 1000);
  wav.trailing.resize(wav.trailing.size() + 1000, 'L');
  // One second of end silence is `sampleRate` frames; the audio ends 400 bytes below the limit.
  wav.sampleRate = static_cast<uint32_t>((kMaxWavFileBytes - 44 - 400) / 4 - 1000);
  const Bytes original = wav.Bytes();
  const std::string path = dir.Write("rate.wav", original);
  TrimSettings settings = test::ShortWindowSettings();
  settings.trimBegin = false;
  settings.trimEnd = false;
  settings.endSilenceLength = 10;
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    settings.keepMetadata = keep;
    test::RecordingHost host;
    TrimJob job(host);
    EXPECT_EQ(job.PreviewFile(path, settings), !keep) << host.EntryText(0);
    if (keep) {
      EXPECT_NE(host.EntryText(0).find("Unsuported WAV file!"), std::string::npos)
          << host.EntryText(0);
    }
    EXPECT_TRUE(test::ReadFileBytes(path) == original);
  }
}

TEST(MetadataJobsUnchanged, APreviewSaysItInTheConditionalAndWritesNothing) {
  test::TempDir dir;
  const Bytes original = Fixture().Bytes();
  const std::string path = dir.Write("tags.wav", original);
  TrimSettings settings = test::ShortWindowSettings();
  settings.keepMetadata = true;
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.PreviewFile(path, settings));
  EXPECT_NE(host.EntryText(0).find("Tags and markers would be kept (4 chunks): 1 cue point and 1 "
                                   "time reference would move by 0.07s, 1 cue point would be "
                                   "clamped to the end."),
            std::string::npos)
      << host.EntryText(0);
  EXPECT_EQ(test::ReadFileBytes(path), original);
}

// Every kind of container and fmt chunk: the tags before the audio and the markers after it are
// kept by a trim and by a compaction, the RF64 sizes in the ds64 chunk.
TEST(MetadataJobsFormats, PlainExtensibleAndRf64KeepTheirChunks) {
  const test::FormatLayout layouts[] = {
      {SampleKind::kSignedInt, 3, 6, 48000, true, false},
      {SampleKind::kSignedInt, 2, 2, 44100, false, true},
      {SampleKind::kFloat, 4, 6, 96000, true, true},
      {SampleKind::kUnsignedInt, 1, 1, 8000, false, false},  // an odd block align
  };
  for (const test::FormatLayout& layout : layouts) {
    for (const bool compact : {false, true}) {
      SCOPED_TRACE(layout.Name() + (compact ? " compacted" : " trimmed"));
      test::TempDir dir;
      test::FormatFile file{layout, test::SilentAudio(layout, 4000), 26, {}};
      const Bytes tone = test::ToneAudio(layout, 5 * layout.sampleRate, 0.5);
      file.audio.insert(file.audio.end(), tone.begin(), tone.end());
      const Bytes silence = test::SilentAudio(layout, 3000);
      file.audio.insert(file.audio.end(), silence.begin(), silence.end());
      const Bytes cue = CuePayload(100000, 200000);
      file.trailing = Text("cue ");
      Put32(file.trailing, static_cast<uint32_t>(cue.size()));
      file.trailing.insert(file.trailing.end(), cue.begin(), cue.end());
      const Bytes original = file.Bytes();
      const std::string path = dir.Write("f.wav", original);
      TrimSettings settings = test::EditSettings({.compact = compact, .truncate = true});
      settings.keepMetadata = true;
      test::RecordingHost host;
      TrimJob job(host);
      const test::JobOutcome outcome = test::RunJob(job, path, settings);
      ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
      const TrimPlan& plan = outcome.plan;
      const Walked before = WalkStrictly(original);
      const Walked after = WalkStrictly(test::ReadFileBytes(path));
      EXPECT_TRUE(after.wellFormed);
      EXPECT_TRUE(after.aligned);
      ASSERT_EQ(before.chunks.size(), 2u);
      ASSERT_EQ(after.chunks.size(), 2u);
      EXPECT_EQ(after.chunks[0], before.chunks[0]) << "the LIST chunk";
      const int64_t frames = plan.FramesAfter();
      EXPECT_EQ(
          after.chunks[1].payload,
          CuePayload(static_cast<uint32_t>(std::min<int64_t>(100000 - plan.startCut, frames)),
                     static_cast<uint32_t>(std::min<int64_t>(200000 - plan.startCut, frames))));
      EXPECT_EQ(after.dataSize, static_cast<uint32_t>(layout.Format().BytesOf(frames)));
      if (compact) {
        EXPECT_EQ(after.dataOffset, layout.rf64 ? (layout.WritesExtensible() ? 104 : 80)
                                                : (layout.WritesExtensible() ? 68 : 44));
      }
      WavFile edited;
      ASSERT_EQ(edited.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
      EXPECT_EQ(edited.Frames(), frames);
      EXPECT_EQ(edited.DataOffset(), after.dataOffset);
      edited.CloseUnchanged();
    }
  }
}

// Audio of an odd byte count (8 or 24 bits, odd channel counts, odd frame counts) is followed
// by the data chunk's pad byte, which belongs to that chunk: it is no junk to truncate, and an
// edit that changes the audio's parity writes it or drops it, so that the chunks after it stay
// reachable and at even offsets. Also where the file's writer left the pad byte out.
struct OddAudioMode {
  const char* name;
  test::EditChoices choices;
  bool trimEnd = true;
  bool silentEnds = true;  // false: nothing to cut, the file needs no change
};

TEST(MetadataJobsOddAudio, ThePadByteBelongsToTheDataChunkInEveryMode) {
  constexpr uint32_t kRate = 1000;  // 2-second windows of 2000 frames keep the files small
  const test::FormatLayout layouts[] = {
      {SampleKind::kUnsignedInt, 1, 1, kRate, false, false},
      {SampleKind::kSignedInt, 3, 1, kRate, false, false},
      {SampleKind::kSignedInt, 3, 3, kRate, true, false},
      {SampleKind::kUnsignedInt, 1, 3, kRate, false, true},
  };
  const OddAudioMode modes[] = {
      {.name = "unchanged", .choices = {.truncate = true}, .trimEnd = true, .silentEnds = false},
      {"trimmed and truncated", {.truncate = true}},
      {.name = "start only, no truncation", .choices = {}, .trimEnd = false},
      {"compacted", {.compact = true, .truncate = true}},
      {"end silence", {.truncate = true, .endSilence = 1}},
      {"sector padding, no truncation", {.track2352 = true}},
  };
  const Bytes id3 = {'I', 'D', '3', 4, 0};   // odd
  std::set<std::pair<bool, bool>> parities;  // (audio odd before, after) of the edits
  for (const test::FormatLayout& layout : layouts) {
    for (const int64_t toneFrames : {4000, 4001}) {
      for (const bool padWritten : {true, false}) {
        for (const OddAudioMode& mode : modes) {
          test::FormatFile file{layout, {}, 5, {}};
          if (mode.silentEnds) file.audio = test::SilentAudio(layout, 1000);
          const Bytes tone = test::ToneAudio(layout, toneFrames, 0.5);
          file.audio.insert(file.audio.end(), tone.begin(), tone.end());
          if (mode.silentEnds) {
            const Bytes silence = test::SilentAudio(layout, 1001);
            file.audio.insert(file.audio.end(), silence.begin(), silence.end());
          }
          const bool oddAudio = file.audio.size() % 2 != 0;
          if (!padWritten && !oddAudio) continue;
          SCOPED_TRACE(layout.Name() + ", " + std::to_string(toneFrames) + " frames of tone, " +
                       mode.name + (padWritten ? "" : ", no pad byte"));
          const Bytes cue = CuePayload(100, 5500);  // in the cut start, in the cut end
          file.trailing = Text("cue ");
          Put32(file.trailing, static_cast<uint32_t>(cue.size()));
          file.trailing.insert(file.trailing.end(), cue.begin(), cue.end());
          file.trailing.insert(file.trailing.end(), {'i', 'd', '3', ' '});
          Put32(file.trailing, static_cast<uint32_t>(id3.size()));
          file.trailing.insert(file.trailing.end(), id3.begin(), id3.end());
          file.trailing.push_back(0);
          Bytes original = file.Bytes();
          if (!padWritten) {
            original.erase(original.begin() + file.DataOffset() +
                           static_cast<std::ptrdiff_t>(file.audio.size()));
            const uint32_t riffSize = static_cast<uint32_t>(original.size() - 8);
            for (size_t i = 0; i < 4; ++i)
              original[4 + i] = static_cast<uint8_t>(riffSize >> 8 * i);
            if (layout.rf64) {
              for (size_t i = 0; i < 4; ++i)
                original[20 + i] = static_cast<uint8_t>(riffSize >> 8 * i);
            }
          }
          test::TempDir dir;
          const std::string path = dir.Write("odd.wav", original);
          TrimSettings settings = test::EditSettings(mode.choices);
          settings.keepMetadata = true;
          settings.trimEnd = mode.trimEnd;
          test::RecordingHost host;
          TrimJob job(host);
          const test::JobOutcome outcome = test::RunJob(job, path, settings);
          ASSERT_TRUE(outcome.accepted) << host.EntryText(0);
          const TrimPlan& plan = outcome.plan;
          const Bytes result = test::ReadFileBytes(path);
          if (!mode.silentEnds) {
            EXPECT_FALSE(plan.truncation.due);
            EXPECT_TRUE(result == original) << "a file that needs no change keeps every byte";
            continue;
          }
          const int64_t frames = plan.FramesAfter();
          parities.insert({oddAudio, layout.Format().BytesOf(frames) % 2 != 0});
          const Walked walked = WalkStrictly(result);
          EXPECT_TRUE(walked.wellFormed);
          EXPECT_TRUE(walked.aligned);
          EXPECT_EQ(walked.dataSize, static_cast<uint32_t>(layout.Format().BytesOf(frames)));
          const std::vector<Found> expected = {
              {"LIST", Bytes(5, 0x4C)},
              {"cue ",
               CuePayload(
                   static_cast<uint32_t>(std::clamp<int64_t>(100 - plan.startCut, 0, frames)),
                   static_cast<uint32_t>(std::clamp<int64_t>(5500 - plan.startCut, 0, frames)))},
              {"id3 ", id3}};
          EXPECT_EQ(walked.chunks, expected);
          if (mode.choices.truncate) {
            EXPECT_EQ(walked.fillersAfterData, 0) << "truncation leaves the chunks, nothing else";
          }
          WavFile edited;
          ASSERT_EQ(edited.Open(path, FileAccess::kReadOnly), OpenResult::kOk);
          EXPECT_EQ(edited.Frames(), frames);
          EXPECT_EQ(edited.DataOffset(), walked.dataOffset);
          edited.CloseUnchanged();
        }
      }
    }
  }
  // The table holds edits that make odd audio even and even audio odd.
  EXPECT_TRUE(parities.contains({true, false}));
  EXPECT_TRUE(parities.contains({false, true}));
}

}  // namespace
}  // namespace quorvel
