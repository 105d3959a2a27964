// SPDX-License-Identifier: MIT
// Tags and markers written by everyday tools (ffmpeg's LIST INFO and bext with a time reference,
// python3-mutagen's id3 chunk, cue points, a sampler loop and a label), edited in every mode and
// read back by ffprobe, mutagen and sndfile-info: the same tags, the markers where the kept audio
// put them. ReplayGain values written by loudgain and mutagen, after a normalization: rewritten for
// the level that loudgain measures again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/run_job.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "support/wav_model.h"
#include "tool_run.h"

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

// Builds a file of silence, tone and mostly trailing silence, has real tools tag it, runs a trim
// job on it and checks what other tools read back. ffmpeg writes the tagged file first,
// AppendMarkers then adds its chunks to those bytes, and mutagen adds the id3 chunk last. The
// expected marker positions come from the job's own plan through Moved, so one test body serves
// every mode. The parameter table at the end picks the edits, the sample format and whether the
// file must stay as it was.
constexpr int64_t kLead = 66101;  // zero frames before the tone
constexpr int64_t kTone = 100000;
constexpr int64_t kTrail = 20000;
constexpr uint64_t kTimeReference = 172800000;

using test::Installed;

struct ToolOutput {
  int status = -1;
  std::string text;  // standard output and standard error, runs of blanks made one space
};

// Readers align their output in columns; with the blanks squeezed, the searches below need no
// knowledge of the widths. Newlines are kept, so a match cannot run across two lines unless it
// contains one.
ToolOutput RunTool(const std::string& directory, const std::string& command) {
  const test::ToolRun run = test::RunTool(directory, command);
  ToolOutput squeezed{run.status, {}};
  for (const char c : run.output) {
    if ((c == ' ' || c == '\t') && !squeezed.text.empty() && squeezed.text.back() == ' ') continue;
    squeezed.text.push_back(c == '\t' ? ' ' : c);
  }
  return squeezed;
}

void Put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The size field holds the payload length without the pad byte, and the pad keeps the next chunk
// on an even offset. `id` must have at least four characters.
void AppendChunk(Bytes& file, const char* id, const Bytes& payload) {
  file.insert(file.end(), id, id + 4);
  Put32(file, static_cast<uint32_t>(payload.size()));
  file.insert(file.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) file.push_back(0);
}

// Cue points 1 to 3 (2 inside the silence that is cut), loop 1 over cue point 1, label "verse".
void AppendMarkers(Bytes& file) {
  // A count and then 24 bytes for each point, 4 + 3 * 24 = 76 in all. The position is stored
  // twice, as play order position and as sample offset, and the test expects both to move.
  Bytes cue;
  Put32(cue, 3);
  // The tone covers frames 66101 to 166100, so points 1 and 3 lie in it and point 2 in the silence
  // before it.
  for (const auto& [id, position] : {std::pair{1u, 100000u}, {2u, 1000u}, {3u, 150000u}}) {
    Put32(cue, id);
    Put32(cue, position);
    cue.insert(cue.end(), {'d', 'a', 't', 'a'});
    Put32(cue, 0);
    Put32(cue, 0);
    Put32(cue, position);
  }
  Bytes smpl;
  // Nine header fields, the eighth being the number of loops, then the six fields of that loop: id
  // 1, type 0, start 80000, end 119999.
  for (uint32_t field : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u}) Put32(smpl, field);
  for (uint32_t field : {1u, 0u, 80000u, 119999u, 0u, 0u}) Put32(smpl, field);
  // The label's size of 10 is the 4-byte cue id plus "verse" and its zero byte. It is even, so no
  // pad byte is needed inside the list.
  Bytes adtl = {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 10, 0, 0, 0, 1, 0, 0, 0};
  adtl.insert(adtl.end(), {'v', 'e', 'r', 's', 'e', 0});
  AppendChunk(file, "cue ", cue);
  AppendChunk(file, "smpl", smpl);
  AppendChunk(file, "LIST", adtl);
  // The size that ffmpeg wrote does not cover the chunks added here; left as it was, they would
  // lie outside the RIFF chunk.
  const auto riffSize = static_cast<uint32_t>(file.size() - 8);
  std::memcpy(file.data() + 4, &riffSize, 4);
}

// The table's rows fill these members by position and leave the rest at their defaults, so a new
// member belongs at the end or every row must be checked.
struct Mode {
  const char* name;
  test::EditChoices choices;
  bool trimBegin = true;
  // ffmpeg's sample format and channels: 8-bit mono makes the audio's byte count odd (its
  // frame count is), so that the data chunk has a pad byte before the chunks after it.
  const char* codec = "-c:a pcm_s16le";
  // No silence at the end and the start not trimmed: nothing to do, every byte stays.
  bool unchanged = false;
};

void PrintTo(const Mode& mode, std::ostream* os) {
  *os << mode.name;
}

// Where a marker belongs after the edit. With a start cut of 66101, 100000 moves to 33899, while
// 1000 lies in the cut part and lands on 0. A marker beyond the kept audio lands on its end.
int64_t Moved(int64_t position, const TrimPlan& plan) {
  return std::clamp<int64_t>(position - plan.startCut, 0, plan.FramesAfter());
}

class MetadataReadBack : public ::testing::TestWithParam<Mode> {};

// ASSERT guards the steps that later ones build on; the readers' findings use EXPECT, so one run
// shows every tag or marker that is wrong.
TEST_P(MetadataReadBack, ToolsReadTheSameTagsAndTheMovedMarkers) {
  for (const char* tool : {"ffmpeg", "ffprobe", "sndfile-info", "/usr/bin/python3"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // Finding the interpreter does not prove that the module is there, so it is imported once. No
  // temporary folder exists yet, hence "/".
  if (RunTool("/", "/usr/bin/python3 -c 'import mutagen'").status != 0) {
    GTEST_SKIP() << "python3-mutagen is not installed";
  }
  const Mode& mode = GetParam();
  test::TempDir dir;
  test::WavBuilder source;
  source.frames = test::ZeroFrames(kLead);
  // A mono file is the mean of both channels: the same sign in both keeps the tone.
  const bool mono = std::string(mode.codec).find("-ac 1") != std::string::npos;
  // The default levels, 1000 and -1000, would average to zero in mono. 8000 is also still about 31
  // steps high (8000 / 256) once the samples have 8 bits.
  test::Append(source.frames, mono ? test::ToneFrames(kTone, 8000, 8000) : test::ToneFrames(kTone));
  // The frame count is odd either way: 166101 without the trailing silence, 186101 with it.
  if (!mode.unchanged) test::Append(source.frames, test::ZeroFrames(kTrail));
  dir.Write("in.wav", source.Bytes());
  const std::string tag = "ffmpeg -v error -i in.wav " + std::string(mode.codec) +
                          " -write_bext 1 -metadata title=Quorvel "
                          "-metadata artist=Tester -metadata time_reference=" +
                          std::to_string(kTimeReference) + " tagged.wav";
  ASSERT_EQ(RunTool(dir.Path(), tag).status, 0) << tag;
  Bytes original = test::ReadFileBytes(dir.File("tagged.wav"));
  // Must wait until ffmpeg has written its file, because the markers are appended to that output.
  AppendMarkers(original);
  test::WriteFileBytes(dir.File("tagged.wav"), original);
  const std::string id3 =
      "/usr/bin/python3 -c \"from mutagen.wave import WAVE; from mutagen.id3 import TIT2; "
      "f = WAVE('tagged.wav'); f.add_tags(); f.tags.add(TIT2(encoding=3, text='Id3 title')); "
      "f.save()\"";
  ASSERT_EQ(RunTool(dir.Path(), id3).status, 0) << id3;
  // Taken after the last tool has written, so it is the exact input of the job and the reference
  // for the modes that must change nothing.
  const Bytes tagged = test::ReadFileBytes(dir.File("tagged.wav"));
  TrimSettings settings = test::EditSettings(mode.choices);
  settings.keepMetadata = true;
  settings.trimBegin = mode.trimBegin;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, dir.File("tagged.wav"), settings);
  ASSERT_TRUE(outcome.accepted);
  const TrimPlan& plan = outcome.plan;
  // Two chunks come from ffmpeg, three from AppendMarkers and one from mutagen.
  EXPECT_EQ(plan.metadata.chunks, 6) << "bext, LIST INFO, cue, smpl, LIST adtl, id3";
  if (mode.unchanged) {
    EXPECT_TRUE(plan.nothingChanged);
    EXPECT_FALSE(plan.truncation.due);
    EXPECT_TRUE(test::ReadFileBytes(dir.File("tagged.wav")) == tagged) << "a byte changed";
  }
  ASSERT_EQ(RunTool(dir.Path(), "cp tagged.wav edited.wav").status, 0);
  WavFile check;
  ASSERT_EQ(check.Open(dir.File("edited.wav"), FileAccess::kReadOnly), OpenResult::kOk);
  EXPECT_EQ(check.Frames(), plan.FramesAfter());
  check.CloseUnchanged();

  const ToolOutput probe = RunTool(dir.Path(),
                                   "ffprobe -v error -show_entries format_tags -of flat "
                                   "edited.wav");
  EXPECT_NE(probe.text.find("format.tags.title=\"Quorvel\""), std::string::npos) << probe.text;
  EXPECT_NE(probe.text.find("format.tags.artist=\"Tester\""), std::string::npos) << probe.text;
  // The time reference counts samples up to the file's first one, so cutting the start raises it
  // by the cut: 172800000 becomes 172866101 for a cut of 66101.
  const std::string reference =
      "format.tags.time_reference=\"" + std::to_string(kTimeReference + plan.startCut) + "\"";
  EXPECT_NE(probe.text.find(reference), std::string::npos) << probe.text;

  const ToolOutput tags = RunTool(dir.Path(),
                                  "/usr/bin/python3 -c \"from mutagen.wave import WAVE; "
                                  "print(WAVE('edited.wav').tags['TIT2'].text[0])\"");
  // An exact comparison, newline from print included; as the text also holds standard error, a
  // Python warning would fail it too.
  EXPECT_EQ(tags.text, "Id3 title\n");

  const ToolOutput info = RunTool(dir.Path(), "sndfile-info edited.wav");
  // The same ids and original positions as in AppendMarkers; the two lists must be changed
  // together.
  for (const auto& [id, position] : {std::pair{1, 100000}, {2, 1000}, {3, 150000}}) {
    const std::string moved = std::to_string(Moved(position, plan));
    const std::string line = "Cue ID : " + std::to_string(id) + " Pos : " + moved +
                             " Chunk : data Chk Start : 0 Blk Start : 0 Offset : " + moved;
    EXPECT_NE(info.text.find(line), std::string::npos) << line << "\n" << info.text;
  }
  // Both ends of the loop move as cue points do: a start cut of 66101 gives 13899 and 53898.
  const std::string loop = "Cue ID : 1 Type : 0 Start : " + std::to_string(Moved(80000, plan)) +
                           " End : " + std::to_string(Moved(119999, plan));
  EXPECT_NE(info.text.find(loop), std::string::npos) << loop << "\n" << info.text;
  EXPECT_NE(info.text.find("labl : 1 : verse"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("IART : Tester"), std::string::npos) << info.text;
  EXPECT_EQ(info.text.find("Warning"), std::string::npos) << info.text;
}

// A row's name becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores. The rows with `unchanged` set also turn off trimBegin, since the source still
// starts with silence that could be cut.
INSTANTIATE_TEST_SUITE_P(
    EveryMode, MetadataReadBack,
    ::testing::Values(
        Mode{"TrimmedAndTruncated", {.truncate = true}}, Mode{"NotTruncated", {}},
        Mode{"EndTrimmedOnly", {.truncate = true}, false},
        Mode{"Compacted", {.compact = true, .truncate = true}},
        Mode{"EndSilence", {.truncate = true, .endSilence = 10}},
        Mode{"CompactedNormalizedPadded",
             {.compact = true, .truncate = true, .normalize = true, .track2352 = true}},
        Mode{"U8MonoTrimmedAndTruncated", {.truncate = true}, true, "-c:a pcm_u8 -ac 1"},
        Mode{"U8MonoEndSilence", {.truncate = true, .endSilence = 1}, true, "-c:a pcm_u8 -ac 1"},
        Mode{"U8MonoNothingToDo", {.truncate = true}, false, "-c:a pcm_u8 -ac 1", true},
        Mode{"S16NothingToDo", {.truncate = true}, false, "-c:a pcm_s16le", true}),
    [](const ::testing::TestParamInfo<Mode>& param) { return std::string(param.param.name); });

// ReplayGain tags written by everyday tools into the id3 chunk (loudgain's ID3v2.4 and ID3v2.3
// frames, upper and lower case; python3-mutagen's in UTF-16 and UTF-8 beside other frames),
// normalized, and read back by mutagen and ffprobe: the gains are lower by the change that
// loudgain measures between the two files, the track peak is the peak of the audio as it now is,
// and every other frame is as it was.
struct ReplayGainWriter {
  const char* name;
  const char* command;  // tags in.wav
};

void PrintTo(const ReplayGainWriter& writer, std::ostream* os) {
  *os << writer.name;
}

// The id3 frames as mutagen reads them, one "KEY=TEXT" line each, and the tag's version.
std::map<std::string, std::string> Id3Frames(const std::string& directory,
                                             const std::string& file) {
  const ToolOutput dump =
      RunTool(directory, "/usr/bin/python3 -c \"from mutagen.wave import WAVE; t = WAVE('" + file +
                             "').tags; print('VERSION=%d.%d' % t.version[:2]); "
                             "[print(k + '=' + str(t[k])) for k in sorted(t.keys())]\"");
  std::map<std::string, std::string> frames;
  size_t from = 0;
  while (from < dump.text.size()) {
    const size_t end = dump.text.find('\n', from);
    const std::string line = dump.text.substr(from, end - from);
    const size_t equals = line.find('=');
    if (equals != std::string::npos) frames[line.substr(0, equals)] = line.substr(equals + 1);
    from = end == std::string::npos ? dump.text.size() : end + 1;
  }
  return frames;
}

// The integrated loudness that loudgain measures, in LUFS.
double Loudness(const std::string& directory, const std::string& file) {
  const ToolOutput scan = RunTool(directory, "loudgain -q -O " + file);
  const size_t line = scan.text.find(file + " ");
  return line == std::string::npos ? -1000.0 : std::stod(scan.text.substr(line + file.size() + 1));
}

// The largest sample magnitude of a 16-bit file's audio over 32768, read by Python's wave module.
double SamplePeak(const std::string& directory, const std::string& file) {
  const ToolOutput peak =
      RunTool(directory, "/usr/bin/python3 -c \"import wave, array; w = wave.open('" + file +
                             "'); a = array.array('h', w.readframes(w.getnframes())); "
                             "print(max(abs(x) for x in a) / 32768)\"");
  return std::stod(peak.text);
}

// The linear gain of the 16-bit rule that normalizes audio whose peak is `peak` (1.0: full
// scale) to the level of the settings' index 6.
double GainOf(double peak) {
  return test::ExpectedGain(static_cast<int32_t>(std::lround(peak * 32768)), NormalizeLevels()[6]) /
         8192.0;
}

double Number(const std::string& text) {
  return std::stod(text);
}

bool IsReplayGainKey(const std::string& key) {
  std::string upper = key;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  return upper.rfind("TXXX:REPLAYGAIN_", 0) == 0;
}

class ReplayGainReadBack : public ::testing::TestWithParam<ReplayGainWriter> {};

TEST_P(ReplayGainReadBack, TheValuesFollowTheNewLevelAndEveryOtherFrameStays) {
  for (const char* tool : {"sox", "loudgain", "ffprobe", "/usr/bin/python3"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (RunTool("/", "/usr/bin/python3 -c 'import mutagen'").status != 0) {
    GTEST_SKIP() << "python3-mutagen is not installed";
  }
  const ReplayGainWriter& writer = GetParam();
  test::TempDir dir;
  ASSERT_EQ(
      RunTool(dir.Path(), "sox -n -r 44100 -c 2 -b 16 in.wav synth 5 sine 440 vol 0.25").status, 0);
  ASSERT_EQ(RunTool(dir.Path(), writer.command).status, 0) << writer.command;
  ASSERT_EQ(RunTool(dir.Path(), "cp in.wav original.wav").status, 0);
  const std::map<std::string, std::string> before = Id3Frames(dir.Path(), "in.wav");
  TrimSettings settings = test::EditSettings({.truncate = true, .normalize = true});
  settings.keepMetadata = true;
  test::RecordingHost host;
  TrimJob job(host);
  const test::JobOutcome outcome = test::RunJob(job, dir.File("in.wav"), settings);
  ASSERT_TRUE(outcome.accepted);
  ASSERT_TRUE(outcome.plan.normalization.due);
  const std::map<std::string, std::string> after = Id3Frames(dir.Path(), "in.wav");

  const double change = Loudness(dir.Path(), "in.wav") - Loudness(dir.Path(), "original.wav");
  EXPECT_GT(change, 5.0) << "the normalization raised the level";
  const double peak = SamplePeak(dir.Path(), "in.wav");
  // The 16-bit gain of the level the settings name, and a stored peak scaled by it, or the
  // audio's own peak where that is more.
  const double gain = GainOf(SamplePeak(dir.Path(), "original.wav"));
  const auto peakAfter = [&](const std::string& stored) {
    return std::max(Number(stored) * gain, peak);
  };
  ASSERT_EQ(after.size(), before.size());
  int rewritten = 0;
  for (const auto& [key, value] : before) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(after.contains(key));
    const std::string& now = after.at(key);
    std::string upper = key;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    if (upper.ends_with("_GAIN")) {
      EXPECT_NEAR(Number(now), Number(value) - change, 0.015) << now;
      EXPECT_EQ(now.substr(now.find(' ')), value.substr(value.find(' '))) << "the unit stays";
      ++rewritten;
    } else if (upper.ends_with("_PEAK")) {
      EXPECT_NEAR(Number(now), peakAfter(value), 0.000001) << now;
      ++rewritten;
    } else {
      EXPECT_EQ(now, value) << "a frame that no gain changes";
    }
  }
  EXPECT_GE(rewritten, 2);
  const ToolOutput probe =
      RunTool(dir.Path(), "ffprobe -v error -show_entries format_tags -of flat in.wav");
  for (const auto& [key, value] : after) {
    if (!IsReplayGainKey(key)) continue;
    const std::string name = key.substr(5);
    EXPECT_NE(probe.text.find("." + name + "=\"" + value + "\""), std::string::npos) << name << "\n"
                                                                                     << probe.text;
  }
}

// Unsynchronisation, which no everyday writer uses: an ID3v2.3 tag unsynchronised as a whole and
// ID3v2.4 frames unsynchronised on their own (one with its data length indicator), made byte by
// byte with a frame whose bytes unsynchronisation changes; mutagen reads the rewritten values and
// the other frame as it was.
TEST(ReplayGainUnsynchronised, MutagenReadsTheRewrittenFrames) {
  for (const char* tool : {"sox", "/usr/bin/python3"}) {
    if (!Installed(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  if (RunTool("/", "/usr/bin/python3 -c 'import mutagen'").status != 0) {
    GTEST_SKIP() << "python3-mutagen is not installed";
  }
  test::TempDir dir;
  ASSERT_EQ(
      RunTool(dir.Path(), "sox -n -r 44100 -c 2 -b 16 u.wav synth 5 sine 440 vol 0.25").status, 0);
  const std::string make = R"(/usr/bin/python3 -c "
import struct
def ss(v): return bytes([(v >> 21) & 127, (v >> 14) & 127, (v >> 7) & 127, v & 127])
def unsync(b):
    out = bytearray()
    for i, x in enumerate(b):
        out.append(x)
        if x == 255 and (i + 1 == len(b) or b[i + 1] == 0 or b[i + 1] >= 224): out.append(0)
    return bytes(out)
def txxx(ver, desc, val, flags=0):
    c = bytes([1, 255, 254]) + desc.encode('utf-16-le') + bytes([0, 0, 255, 254]) + val.encode('utf-16-le')
    data = (ss(len(c)) if flags & 1 else b'') + (unsync(c) if flags & 2 else c)
    return b'TXXX' + (ss(len(data)) if ver == 4 else struct.pack('>I', len(data))) + bytes([0, flags]) + data
priv = b'PRIV' + bytes([0, 0, 0, 9, 0, 0]) + b'o' + bytes([0, 255, 254, 255, 0, 255, 65, 255])
def tag(ver, flags, frames):
    body = b''.join(frames) + bytes(16)
    if ver == 3 and flags & 128: body = unsync(body)
    return b'ID3' + bytes([ver, 0, flags]) + ss(len(body)) + body
def write(tagbytes, name):
    data = open('u.wav', 'rb').read() + b'id3 ' + struct.pack('<I', len(tagbytes)) + tagbytes
    if len(tagbytes) % 2: data += bytes(1)
    open(name, 'wb').write(data[:4] + struct.pack('<I', len(data) - 8) + data[8:])
write(tag(3, 128, [priv, txxx(3, 'REPLAYGAIN_TRACK_GAIN', '+3.00 dB'), txxx(3, 'REPLAYGAIN_TRACK_PEAK', '0.25')]), 'v23.wav')
write(tag(4, 0, [priv, txxx(4, 'REPLAYGAIN_TRACK_GAIN', '+3.00 dB', 3), txxx(4, 'REPLAYGAIN_TRACK_PEAK', '0.25', 2)]), 'v24.wav')
")";
  ASSERT_EQ(RunTool(dir.Path(), make).status, 0);
  for (const char* file : {"v23.wav", "v24.wav"}) {
    SCOPED_TRACE(file);
    const std::map<std::string, std::string> before = Id3Frames(dir.Path(), file);
    ASSERT_EQ(before.at("TXXX:REPLAYGAIN_TRACK_GAIN"), "+3.00 dB");
    const double peakBefore = SamplePeak(dir.Path(), file);
    TrimSettings settings = test::EditSettings({.truncate = true, .normalize = true});
    settings.keepMetadata = true;
    test::RecordingHost host;
    TrimJob job(host);
    const test::JobOutcome outcome = test::RunJob(job, dir.File(file), settings);
    ASSERT_TRUE(outcome.accepted);
    const std::map<std::string, std::string> after = Id3Frames(dir.Path(), file);
    const double peak = SamplePeak(dir.Path(), file);
    EXPECT_NEAR(Number(after.at("TXXX:REPLAYGAIN_TRACK_GAIN")),
                3.0 - 20 * std::log10(peak / peakBefore), 0.01);
    EXPECT_NEAR(Number(after.at("TXXX:REPLAYGAIN_TRACK_PEAK")),
                std::max(0.25 * GainOf(peakBefore), peak), 0.000001);
    for (const auto& [key, value] : before) {
      if (key.rfind("PRIV", 0) == 0 || key == "VERSION") {
        EXPECT_EQ(after.at(key), value) << key;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ReplayGainReadBack,
    ::testing::Values(
        ReplayGainWriter{"LoudgainId3v24", "loudgain -q -s e in.wav"},
        ReplayGainWriter{"LoudgainId3v23LowerCase", "loudgain -q -s e -I 3 -L in.wav"},
        ReplayGainWriter{
            "MutagenId3v23Utf16",
            "/usr/bin/python3 -c \"from mutagen.wave import WAVE; from mutagen.id3 import TIT2, "
            "COMM, TXXX; f = WAVE('in.wav'); f.add_tags(); "
            "f.tags.add(TIT2(encoding=1, text='Titel \\u00e9')); "
            "f.tags.add(COMM(encoding=1, lang='eng', desc='', text='kept')); "
            "[f.tags.add(TXXX(encoding=1, desc=d, text=v)) for d, v in "
            "[('REPLAYGAIN_TRACK_GAIN', '+3.00 dB'), ('REPLAYGAIN_TRACK_PEAK', '0.250000'), "
            "('REPLAYGAIN_ALBUM_GAIN', '+2.50 dB'), ('REPLAYGAIN_ALBUM_PEAK', '0.300000'), "
            "('REPLAYGAIN_REFERENCE_LOUDNESS', '89.0 dB')]]; f.save(v2_version=3)\""},
        ReplayGainWriter{
            "MutagenId3v24Utf8",
            "/usr/bin/python3 -c \"from mutagen.wave import WAVE; from mutagen.id3 import TIT2, "
            "TXXX; f = WAVE('in.wav'); f.add_tags(); "
            "f.tags.add(TIT2(encoding=3, text='Title')); "
            "[f.tags.add(TXXX(encoding=3, desc=d, text=v)) for d, v in "
            "[('replaygain_track_gain', '-1.25 dB'), ('replaygain_album_peak', '1.000000')]]; "
            "f.save(v2_version=4)\""}),
    [](const ::testing::TestParamInfo<ReplayGainWriter>& param) {
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace quorvel
