// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "container_rules.h"
#include "engine/wav_file.h"
#include "fuzz_check.h"
#include "fuzz_entries.h"
#include "job/trim_job.h"
#include "job/window_envelope.h"
#include "quiet_host.h"
#include "scratch_dir.h"
#include "settings/trim_settings.h"

namespace quorvel::fuzz {
namespace {

// Control bytes in front of the WAV bytes:
//   0  flags: TrimBegin 1, CompactFile 2, TrimEnd 4, TruncateFile 8, Normalize 16, Track2352 32,
//      SilenceIsDigital 64, 128: the numbers below are taken raw (as a hand-edited settings file
//      could hold them) instead of being folded into their ranges
//   1  scan lengths: start window in the low nibble, end window in the high nibble (ScanLength)
//   2  zero-run indexes: start low nibble, end high nibble
//   3  SilenceLevel   4  NormalizeLevel   5  EndSilenceLength
//   6  filler: bits 0-1 how many frames (0 none, 1 just enough + param, 2 just too few - param,
//      3 param * 441), bits 2-3 what they hold (0 zeros, 1 the file's first audio bytes repeated,
//      2 noise, 3 bursts of noise between zero runs), 16 patch the RIFF and data sizes to the
//      final file, 32 append the file's audio bytes once more after the filler, 64 append 2048
//      bytes after it all (behind the patched sizes: bytes after the audio), 128 KeepMetadata=1:
//      the filler and the audio appended again go inside the data chunk, before its pad byte and
//      the chunks after it (the inputs without this bit mean what they always have)
//   7  param
constexpr size_t kControlBytes = 8;
// Filler for files up to 48 kHz; the frames the windows need are counted at the file's rate.
constexpr int64_t kFillerRate = 48000;
constexpr int64_t kMaxFillerFrames = 20 * kFillerRate + 1000;
constexpr size_t kRepeatBytes = 64;
constexpr size_t kTrailingBytes = 2048;

struct Control {
  TrimSettings settings;
  int fillerCount = 0;
  int fillerKind = 0;
  bool patchSizes = false;
  bool mirror = false;
  bool trailing = false;
  bool keepMetadata = false;
  int param = 0;
};

// Most nibbles give the shortest window, which keeps the files small and the fuzzer fast; 11 to 15
// give 2, 4, 6, 8 and 10 seconds.
int32_t ScanLength(int nibble) {
  return kScanLengthsSeconds[nibble < 11 ? 0 : static_cast<size_t>(nibble - 11)];
}

Control ControlFrom(const uint8_t* c) {
  Control control;
  TrimSettings& s = control.settings;
  // Without it, the promises below are those of the layout without tags and markers.
  control.keepMetadata = c[6] & 128;
  s.keepMetadata = control.keepMetadata;
  s.trimBegin = c[0] & 1;
  s.compactFile = c[0] & 2;
  s.trimEnd = c[0] & 4;
  s.truncateFile = c[0] & 8;
  s.normalize = c[0] & 16;
  s.track2352 = c[0] & 32;
  s.silenceIsDigital = c[0] & 64;
  if (c[0] & 128) {
    s.trimBeginLengthScan = c[1] & 15;
    s.trimEndLengthScan = c[1] >> 4;
    s.trimBeginLengthZSi = c[2] & 15;
    s.trimEndLengthZSi = c[2] >> 4;
    s.silenceLevel = static_cast<int8_t>(c[3]);
    s.normalizeLevel = static_cast<int8_t>(c[4]);
    s.endSilenceLength = static_cast<int8_t>(c[5]);
  } else {
    s.trimBeginLengthScan = ScanLength(c[1] & 15);
    s.trimEndLengthScan = ScanLength(c[1] >> 4);
    s.trimBeginLengthZSi = (c[2] & 15) % kZeroRunMsTable.size();
    s.trimEndLengthZSi = (c[2] >> 4) % kZeroRunMsTable.size();
    s.silenceLevel = c[3] % kSilenceDbTable.size();
    s.normalizeLevel = c[4] % kNormalizeLevelCount;
    s.endSilenceLength = c[5] % (kMaxEndSilenceLength + 1);
  }
  control.fillerCount = c[6] & 3;
  control.fillerKind = (c[6] >> 2) & 3;
  control.patchSizes = c[6] & 16;
  control.mirror = c[6] & 32;
  control.trailing = c[6] & 64;
  control.param = c[7];
  return control;
}

int64_t NeededFrames(const TrimSettings& s, uint32_t sampleRate) {
  return ((s.trimBegin ? s.trimBeginLengthScan : 0) + (s.trimEnd ? s.trimEndLengthScan : 0)) *
         static_cast<int64_t>(sampleRate);
}

// The sample rate of a file whose fmt chunk comes first, for sizing the filler.
uint32_t RateForFiller(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 28 || std::memcmp(bytes.data() + 12, "fmt ", 4) != 0) return 44100;
  const uint32_t rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | uint32_t{bytes[27]} << 24;
  return static_cast<uint32_t>(std::min<int64_t>(rate, kFillerRate));
}

// A small deterministic noise source, so that an input always makes the same file.
struct Noise {
  uint32_t state;
  int16_t Next(int amplitude) {
    state = state * 1664525u + 1013904223u;
    const int32_t value = static_cast<int32_t>(state >> 16) - 32768;
    return static_cast<int16_t>(amplitude >= 32768 ? value : value % (amplitude + 1));
  }
};

void PutFrame(uint8_t* out, int16_t left, int16_t right) {
  const uint16_t l = static_cast<uint16_t>(left);
  const uint16_t r = static_cast<uint16_t>(right);
  out[0] = static_cast<uint8_t>(l);
  out[1] = static_cast<uint8_t>(l >> 8);
  out[2] = static_cast<uint8_t>(r);
  out[3] = static_cast<uint8_t>(r >> 8);
}

void AppendFiller(std::vector<uint8_t>& bytes, const Control& control, int64_t frames,
                  const std::vector<uint8_t>& audio) {
  const int amplitude = control.param == 255 ? 32768 : 1 + control.param * 128;
  Noise noise{static_cast<uint32_t>(control.param) * 2654435761u + 1};
  const size_t repeat = std::min(audio.size(), kRepeatBytes) & ~size_t{3};
  const size_t start = bytes.size();
  bytes.resize(start + 4 * static_cast<size_t>(frames), 0);
  uint8_t* out = bytes.data() + start;
  for (int64_t i = 0; i < frames; ++i, out += 4) {
    switch (control.fillerKind) {
      case 0:
        break;
      case 1:
        if (repeat > 0) std::memcpy(out, audio.data() + static_cast<size_t>(4 * i) % repeat, 4);
        break;
      case 2:
        PutFrame(out, noise.Next(amplitude), noise.Next(amplitude));
        break;
      default:
        if ((i / 2000) % 2 == 1) PutFrame(out, noise.Next(amplitude), noise.Next(amplitude));
    }
  }
}

void PutInt32(std::vector<uint8_t>& bytes, size_t at, int64_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  PutInt32(bytes, at, static_cast<int64_t>(value & 0xFFFFFFFF));
  PutInt32(bytes, at + 4, static_cast<int64_t>(value >> 32));
}

size_t MetadataCount(const FileChunks& file) {
  size_t count = 0;
  for (const auto* chunks : {&file.before, &file.after}) {
    count += static_cast<size_t>(std::count_if(chunks->begin(), chunks->end(),
                                               [](const auto& c) { return IsMetadataId(c.id); }));
  }
  return count;
}

// Puts `more` at the end of the data chunk's payload, before its pad byte and what follows,
// and grows its declared size by as much (an odd amount gets one zero byte more, so that the
// chunks after it stay where a walk finds them). Appends it when the audio runs to the end.
void InsertIntoData(std::vector<uint8_t>& bytes, std::vector<uint8_t> more) {
  const FileChunks file = ChunksOf(bytes);
  if (!file.reachedData || file.runsToEnd) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return;
  }
  if (more.size() % 2 != 0) more.push_back(0);
  const size_t end = file.dataOffset + static_cast<size_t>(file.declared);
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(end), more.begin(), more.end());
  const uint64_t declared = file.declared + more.size();
  const size_t sizeAt = file.dataOffset - 4;
  if (IsRf64(bytes) && Get32(bytes, sizeAt) == 0xFFFFFFFF) {
    Put64(bytes, 28, declared);
  } else {
    PutInt32(bytes, sizeAt, static_cast<int64_t>(std::min<uint64_t>(declared, 0xFFFFFFFE)));
  }
}

// The data chunk's payload as far as the file holds it (all after byte 44 when there is none).
std::vector<uint8_t> DataPayloadOf(const std::vector<uint8_t>& bytes) {
  const FileChunks file = ChunksOf(bytes);
  if (!file.reachedData) {
    return {bytes.begin() + static_cast<ptrdiff_t>(std::min<size_t>(44, bytes.size())),
            bytes.end()};
  }
  const size_t end = file.runsToEnd ? bytes.size() : file.dataOffset + file.declared;
  return {bytes.begin() + static_cast<ptrdiff_t>(file.dataOffset),
          bytes.begin() + static_cast<ptrdiff_t>(end)};
}

// RIFF size (RF64: the ds64 one) made to end at the end of the file.
void PatchRiffSize(std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return;
  if (IsRf64(bytes) && bytes.size() >= 28) {
    Put64(bytes, 20, bytes.size() - 8);
  } else {
    PutInt32(bytes, 4, static_cast<int64_t>(bytes.size()) - 8);
  }
}

// RIFF size and the size of the first "data" chunk made to end at the end of the file.
void PatchSizes(std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return;
  PutInt32(bytes, 4, static_cast<int64_t>(bytes.size()) - 8);
  static const char kData[4] = {'d', 'a', 't', 'a'};
  for (size_t at = 12; at + 8 <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, kData, 4) == 0) {
      PutInt32(bytes, at + 4, static_cast<int64_t>(bytes.size() - at - 8));
      return;
    }
  }
}

// The WAV bytes of the input, lengthened as the control bytes ask.
std::vector<uint8_t> BuildFile(const Control& control, const uint8_t* wav, size_t size) {
  std::vector<uint8_t> bytes(wav, wav + size);
  const std::vector<uint8_t> audio =
      control.keepMetadata
          ? DataPayloadOf(bytes)
          : std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(std::min<size_t>(44, size)),
                                 bytes.end());
  TrimSettings effective = control.settings;
  ReplaceOutOfRange(effective);
  const int64_t audioGuess = static_cast<int64_t>(audio.size() / 4) * (control.mirror ? 2 : 1);
  const int64_t base = NeededFrames(effective, RateForFiller(bytes)) - audioGuess;
  int64_t filler = 0;
  switch (control.fillerCount) {
    case 1:
      filler = base + control.param;
      break;
    case 2:
      filler = base - 1 - control.param;
      break;
    case 3:
      filler = control.param * 441;
      break;
  }
  if (control.keepMetadata) {
    std::vector<uint8_t> more;
    AppendFiller(more, control, std::clamp<int64_t>(filler, 0, kMaxFillerFrames), audio);
    if (control.mirror) more.insert(more.end(), audio.begin(), audio.end());
    InsertIntoData(bytes, std::move(more));
    if (control.patchSizes) PatchRiffSize(bytes);
    if (control.trailing) bytes.insert(bytes.end(), kTrailingBytes, 0x55);
    return bytes;
  }
  AppendFiller(bytes, control, std::clamp<int64_t>(filler, 0, kMaxFillerFrames), audio);
  if (control.mirror) bytes.insert(bytes.end(), audio.begin(), audio.end());
  if (control.patchSizes) PatchSizes(bytes);
  if (control.trailing) bytes.insert(bytes.end(), kTrailingBytes, 0x55);
  return bytes;
}

// What the file held before the job, judged by an engine of its own.
struct Before {
  bool accepted = false;
  int64_t dataOffset = 0;
  int64_t frames = 0;
  uint32_t sampleRate = 0;
  bool normalizeDue = false;
  int64_t gain = WavFile::kUnityGain;
  double floatGain = 1.0;
  SampleFormat format;
  int64_t canonicalOffset = kCanonicalDataOffset;
};

Before Judge(const std::string& path, const TrimSettings& effective) {
  Before before;
  WavFile wav;
  before.accepted = wav.Open(path) == OpenResult::kOk;
  if (before.accepted) {
    before.dataOffset = wav.DataOffset();
    before.frames = wav.Frames();
    before.sampleRate = wav.SampleRate();
    before.normalizeDue =
        effective.normalize && wav.NeedsNormalization(NormalizeLevels()[effective.normalizeLevel]);
    before.gain = wav.Gain();
    before.floatGain = wav.FloatGain();
    before.format = wav.Format();
    before.canonicalOffset = wav.CanonicalOffset();
  }
  wav.CloseUnchanged();
  return before;
}

// An integer sample of `size` bytes (8 bits: the byte - 128).
int64_t SampleAt(const std::vector<uint8_t>& bytes, int64_t at, int32_t size) {
  const auto i = static_cast<size_t>(at);
  if (size == 1) return int64_t{bytes[i]} - 128;
  uint64_t value = 0;
  for (int32_t b = 0; b < size; ++b) value |= uint64_t{bytes[i + b]} << (8 * b);
  const int shift = 64 - 8 * size;
  return static_cast<int64_t>(value << shift) >> shift;
}

// True when both files hold the same bytes in [from, to), as far as both reach.
bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int64_t from,
               int64_t to) {
  to = std::min({to, static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size())});
  return from >= to ||
         std::memcmp(a.data() + from, b.data() + from, static_cast<size_t>(to - from)) == 0;
}

int64_t Scaled(int64_t sample, int64_t gain) {
  return (sample * gain) >> 13;
}

void CheckPlan(const TrimPlan& plan, const Before& before, const TrimSettings& s) {
  Require(0 <= plan.startCut && plan.startCut <= plan.endPos && plan.endPos <= before.frames,
          "plan outside the audio");
  Require(plan.padFrames >= 0, "negative padding");
  if (s.track2352) {
    Require((plan.endPos - plan.startCut + plan.padFrames) % 588 == 0,
            "padded audio is not a whole number of sectors");
  }
}

// The kept audio at `offset` (scaled when normalized), then the zero frames.
void CheckAudio(const std::vector<uint8_t>& after, const std::vector<uint8_t>& original,
                const Before& before, const TrimPlan& plan, int64_t offset, int64_t oldStart) {
  const SampleFormat& format = before.format;
  const int64_t kept = plan.endPos - plan.startCut;
  const int64_t audioEnd = offset + format.BytesOf(kept);
  const int64_t end = offset + format.BytesOf(kept + plan.padFrames);
  Require(static_cast<int64_t>(after.size()) >= end, "the processed file ends inside its audio");
  const int32_t size = format.bytesPerSample;
  if (before.normalizeDue && !format.IsFloat()) {
    for (int64_t i = 0; i < int64_t{kept} * format.channels; ++i) {
      const int64_t got = SampleAt(after, offset + size * i, size);
      if (got != Scaled(SampleAt(original, oldStart + size * i, size), before.gain)) {
        Require(false, "a kept sample is not scaled by the gain");
      }
    }
  } else if (!before.normalizeDue) {
    Require(std::memcmp(after.data() + offset, original.data() + oldStart,
                        static_cast<size_t>(format.BytesOf(kept))) == 0,
            "a kept frame changed");
  }
  const uint8_t silence = format.SilenceByte();
  Require(std::all_of(after.begin() + audioEnd, after.begin() + end,
                      [silence](uint8_t b) { return b == silence; }),
          "an appended frame is not zero");
}

// Where a processed file's audio must lie: moved to the canonical offset when the file was
// rewritten, else where the kept audio began; the kept frames and the appended zero frames.
struct ExpectedAudio {
  bool rewritten = false;
  int64_t oldStart = 0;
  int64_t offset = 0;
  int64_t frames = 0;
};

ExpectedAudio ExpectedAudioOf(const Before& before, const TrimPlan& plan, const TrimSettings& s) {
  ExpectedAudio expected;
  expected.rewritten = (s.trimBegin && s.compactFile) || before.normalizeDue;
  expected.oldStart = before.dataOffset + before.format.BytesOf(plan.startCut);
  expected.offset = expected.rewritten ? before.canonicalOffset : expected.oldStart;
  expected.frames = plan.endPos - plan.startCut + plan.padFrames;
  return expected;
}

// The processed file opens again with the expected audio; returns its bytes.
std::vector<uint8_t> ReopenedBytes(const std::string& path, const ExpectedAudio& expected) {
  WavFile wav;
  Require(wav.Open(path) == OpenResult::kOk, "the processed file does not open");
  Require(wav.DataOffset() == expected.offset, "the processed file has another data offset");
  Require(wav.Frames() == expected.frames, "the processed file has another frame count");
  wav.CloseUnchanged();
  return ReadWholeFile(path);
}

// 16-bit stereo integer PCM with a plain fmt chunk first in a RIFF form: the one header that a
// run without tags to keep commits even when the plan changes nothing.
bool HasCdHeader(const std::vector<uint8_t>& bytes) {
  const auto field16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  return bytes.size() >= 36 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 12, "fmt ", 4) == 0 && field16(20) == 1 && field16(22) == 2 &&
         field16(34) == 16;
}

// Whether the one byte after the audio is the data chunk's zero pad byte: the audio's byte count
// is odd and the data chunk ends where the audio ends.
bool LonePadByteAfter(const FileChunks& file, const std::vector<uint8_t>& bytes, int64_t audioEnd) {
  return !file.runsToEnd && file.dataPadded &&
         file.dataOffset + file.declared == static_cast<uint64_t>(audioEnd) &&
         bytes.size() == static_cast<size_t>(audioEnd) + 1;
}

// After ApplyPlan the file opens again and holds exactly the kept audio (scaled when normalized)
// followed by the zero frames; a file that was not moved keeps every other byte but the headers
// and the padding; a file that needs no change keeps every byte, but for a CD-style header.
void CheckResult(const std::string& path, const std::vector<uint8_t>& original,
                 const Before& before, const TrimPlan& plan, const TrimSettings& s) {
  const SampleFormat& format = before.format;
  const ExpectedAudio expected = ExpectedAudioOf(before, plan, s);
  const auto [rewritten, oldStart, offset, frames] = expected;

  const bool truncated = s.trimEnd && s.truncateFile;
  const int64_t audioEnd = before.dataOffset + format.BytesOf(before.frames);
  const bool lonePad = LonePadByteAfter(ChunksOf(original), original, audioEnd);
  const int64_t junk =
      static_cast<int64_t>(original.size()) - audioEnd - (plan.nothingChanged && lonePad ? 1 : 0);
  Require(plan.truncation.due == (truncated && (plan.EndCut() > 0 || junk > 0)),
          "truncation due against the bytes after the audio");

  const std::vector<uint8_t> after = ReopenedBytes(path, expected);
  if (plan.nothingChanged && !plan.truncation.due && !HasCdHeader(original)) {
    Require(after == original, "a file that needs no change was written");
    return;
  }
  const int64_t end = offset + format.BytesOf(frames);
  const int64_t expectedSize = truncated ? end
                                         : std::max(static_cast<int64_t>(original.size()),
                                                    oldStart + format.BytesOf(frames));
  Require(static_cast<int64_t>(after.size()) == expectedSize,
          "the processed file has another size");
  CheckAudio(after, original, before, plan, offset, oldStart);
  if (rewritten) return;
  // Nothing moved: all but the headers and the appended frames is as it was.
  Require(SameBytes(after, original, before.canonicalOffset - 4, offset - 8) &&
              SameBytes(after, original, end, expectedSize),
          "a byte outside the headers and the appended frames changed");
}

// Whether the bytes after the audio's whole frames are the data chunk's pad byte and kept chunks
// only, up to the end of the file: then truncation has nothing to remove there.
bool NothingToTruncateAfter(const FileChunks& file, const std::vector<uint8_t>& bytes,
                            int64_t audioBytes) {
  if (file.runsToEnd) return file.dataOffset + static_cast<size_t>(audioBytes) == bytes.size();
  return file.declared == static_cast<uint64_t>(audioBytes) && file.afterEnd == bytes.size() &&
         std::all_of(file.after.begin(), file.after.end(),
                     [](const WalkedChunk& c) { return IsKeptId(c.id); });
}

// A strict reader of the result: every chunk from byte 12 by its size and its pad byte (the data
// chunk's size from the ds64 chunk in an RF64 file), ending exactly at the end of the RIFF chunk,
// which is the end of the file or up to 7 bytes before it (bytes too few for a filler's header).
// The one chunk without its pad byte is the one before a data chunk at an odd offset (as the
// file's writer left it): `dataHeader` is where the data chunk's header is to be.
struct StrictWalk {
  bool wellFormed = false;
  std::vector<WalkedChunk> chunks;
  size_t dataOffset = 0;
  uint64_t dataSize = 0;
  size_t riffEnd = 0;
};

StrictWalk WalkStrictly(const std::vector<uint8_t>& bytes, size_t dataHeader) {
  StrictWalk walk;
  const bool rf64 = IsRf64(bytes);
  if (bytes.size() < 12 || (rf64 && bytes.size() < 48)) return walk;
  const uint64_t riffEnd = (rf64 ? Get64(bytes, 20) : Get32(bytes, 4)) + 8;
  if (riffEnd > bytes.size() || bytes.size() - riffEnd >= 8) return walk;
  walk.riffEnd = static_cast<size_t>(riffEnd);
  size_t at = 12;
  while (at + 8 <= walk.riffEnd) {
    WalkedChunk chunk{std::string(bytes.begin() + at, bytes.begin() + at + 4), at,
                      Get32(bytes, at + 4), false};
    uint64_t size = chunk.size;
    if (chunk.id == "data" && walk.dataOffset == 0) {
      walk.dataOffset = at + 8;
      walk.dataSize = rf64 ? Get64(bytes, 28) : chunk.size;
      size = walk.dataSize;
    }
    if (at + 8 + size > walk.riffEnd) return walk;
    walk.chunks.push_back(chunk);
    at += 8 + static_cast<size_t>(size);
    if (size % 2 != 0 && at != dataHeader) ++at;
  }
  walk.wellFormed = at == walk.riffEnd && walk.dataOffset > 0;
  return walk;
}

// The cue points' positions and the bext time reference as the plan moves them.
void CheckMovedPositions(const WalkedChunk& was, const std::vector<uint8_t>& original,
                         const WalkedChunk& is, const std::vector<uint8_t>& after,
                         const TrimPlan& plan, int64_t frames) {
  const size_t from = was.at + 8;
  const size_t to = is.at + 8;
  if (was.id == "bext" && was.size >= 346 && is.size == was.size) {
    const uint64_t moved = Get64(original, from + 338) + static_cast<uint64_t>(plan.startCut);
    Require(Get64(after, to + 338) == moved, "the bext time reference did not move by the cut");
  }
  if (was.id == "cue " && was.size >= 4 && is.size == was.size) {
    const uint32_t count = Get32(original, from);
    if (count > (was.size - 4) / 24) return;
    for (uint32_t i = 0; i < count; ++i) {
      const int64_t old = Get32(original, from + 4 + 24 * i + 4);
      const int64_t moved = std::clamp<int64_t>(old - plan.startCut, 0, frames);
      Require(Get32(after, to + 4 + 24 * i + 4) == std::min<int64_t>(moved, 0xFFFFFFFF),
              "a cue point did not move with the audio");
    }
  }
}

// With tags and markers kept: the audio as without them, and every kept chunk (the metadata
// chunks and a fact chunk) still reached by a strict walk, in its order, before the audio while
// nothing moves the audio down, its payload as it was but for the positions that move; with
// truncation nothing else after the audio; a file that needs no change not touched at all.
void CheckMetadataResult(const std::string& path, const std::vector<uint8_t>& original,
                         const Before& before, const TrimPlan& plan, const TrimSettings& s) {
  const SampleFormat& format = before.format;
  const ExpectedAudio expected = ExpectedAudioOf(before, plan, s);
  const auto [rewritten, oldStart, offset, frames] = expected;
  const FileChunks was = ChunksOf(original);
  const bool truncation = s.trimEnd && s.truncateFile;
  const bool clean = NothingToTruncateAfter(was, original, format.BytesOf(before.frames));
  Require(plan.truncation.due == (truncation && (plan.EndCut() > 0 || !clean)),
          "truncation due against the bytes after the audio");

  const std::vector<uint8_t> after = ReopenedBytes(path, expected);
  if (plan.nothingChanged && !plan.truncation.due) {
    Require(after == original, "a file that needs no change was written");
    return;
  }
  CheckAudio(after, original, before, plan, offset, oldStart);
  const StrictWalk walk = WalkStrictly(after, static_cast<size_t>(offset) - 8);
  Require(walk.wellFormed, "the processed file is no well-formed chain of chunks");
  // Bytes behind the RIFF chunk: a few that no filler could hold, where nothing truncated them,
  // left as they were; the file does not grow for them.
  if (walk.riffEnd < after.size()) {
    Require(!truncation, "truncation left bytes behind the RIFF chunk");
    Require(after.size() <= original.size() &&
                SameBytes(after, original, static_cast<int64_t>(walk.riffEnd),
                          static_cast<int64_t>(after.size())),
            "the bytes behind the RIFF chunk are not those that lay there");
  }
  Require(walk.dataOffset == static_cast<size_t>(offset), "the strict walk finds another audio");
  Require(walk.dataSize == static_cast<uint64_t>(format.BytesOf(frames)),
          "the data chunk has another size");
  const std::vector<WalkedChunk> wasKept = KeptChunks(was);
  std::vector<WalkedChunk> isKept;
  size_t keptBefore = 0;
  bool fillerAfter = false;
  for (const WalkedChunk& chunk : walk.chunks) {
    if (chunk.at > walk.dataOffset && IsFillerId(chunk.id)) fillerAfter = true;
    if (!IsKeptId(chunk.id)) continue;
    isKept.push_back(chunk);
    if (chunk.at < walk.dataOffset) ++keptBefore;
    if (before.dataOffset % 2 == 0) Require(chunk.at % 2 == 0, "a chunk at an odd offset");
  }
  Require(isKept.size() == wasKept.size(), "a chunk was lost or added");
  // A chunk before the audio moves after it only when the audio moves down, or when the room
  // there cannot hold the chunks with the pad bytes their writer left out.
  size_t wasBefore = 0;
  bool padLeftOut = false;
  for (const WalkedChunk& chunk : was.before) {
    wasBefore += IsKeptId(chunk.id) ? 1 : 0;
    if (chunk.size % 2 != 0 && !chunk.padded) padLeftOut = true;
  }
  Require(rewritten ? keptBefore == 0
                    : keptBefore == wasBefore || (padLeftOut && keptBefore < wasBefore),
          "a chunk changed sides of the audio");
  Require(!(truncation && fillerAfter), "truncation left a filler after the audio");
  for (size_t i = 0; i < isKept.size(); ++i) {
    const WalkedChunk& from = wasKept[i];
    const WalkedChunk& to = isKept[i];
    Require(from.id == to.id, "the chunks are in another order");
    const bool adtl =
        from.id == "LIST" && from.size >= 4 && std::memcmp(&original[from.at + 8], "adtl", 4) == 0;
    // A normalization rewrites the ReplayGain values that id3, INFO and iXML chunks hold.
    const bool levelTags = before.normalizeDue && (from.id == "id3 " || from.id == "ID3 " ||
                                                   from.id == "LIST" || from.id == "iXML");
    const bool moves = adtl || levelTags || from.id == "cue " || from.id == "smpl" ||
                       from.id == "bext" || from.id == "iXML" || from.id == "fact";
    if (!moves) {
      Require(from.size == to.size &&
                  std::memcmp(&original[from.at + 8], &after[to.at + 8], from.size) == 0,
              "a chunk's payload changed");
    }
    CheckMovedPositions(from, original, to, after, plan, frames);
  }
}

// More than a layout with tags and markers writes after the audio (0 without metadata chunks):
// the kept chunks with their pad bytes, the audio's pad byte, a filler, and some bytes more.
int64_t LayoutBytesBound(const std::vector<uint8_t>& original) {
  const FileChunks file = ChunksOf(original);
  if (MetadataCount(file) == 0) return 0;
  int64_t bytes = 1024;
  for (const WalkedChunk& chunk : KeptChunks(file)) bytes += 8 + chunk.size + chunk.size % 2;
  return bytes;
}

// A window's picture: its cut inside it, its envelope as wide as it can be.
void CheckWindowPicture(const WindowPicture& window) {
  Require(0 <= window.cut && window.cut <= window.length, "a picture's cut outside its window");
  Require(window.columns.size() == static_cast<size_t>(std::min(window.length, kEnvelopeColumns)),
          "a picture with another number of columns");
}

// Whether a job may refuse the file because its padding would take it past the largest WAV
// file (a header that claims a very high sample rate), and whether it must: the padding is the
// end silence plus at most 587 frames, and the kept audio at most the whole audio.
struct PaddingLimit {
  bool may = false;
  bool must = false;
};

PaddingLimit PaddingLimitOf(const Before& before, const TrimSettings& s, int64_t metadataBytes) {
  const int64_t silence = int64_t{s.endSilenceLength} * before.sampleRate / 10;
  const int64_t sector = s.track2352 ? 587 : 0;
  const SampleFormat& format = before.format;
  return {before.accepted && before.dataOffset +
                                     format.BytesOf(int64_t{before.frames} + silence + sector) +
                                     metadataBytes >
                                 kMaxWavFileBytes,
          before.accepted && before.dataOffset + format.BytesOf(silence) > kMaxWavFileBytes};
}

// AnalyzeFile's or PreviewFile's answer against the rules: refused for its padding only when
// that may be too much for a WAV file, and always when it must be.
void CheckAccepted(bool accepted, bool expectApply, const PaddingLimit& limit,
                   const FileReport& report, const char* who) {
  const bool paddingRefusal = report.refusal == RefusalCode::kTooLargeWhenPadded;
  if (expectApply && !accepted && limit.may && paddingRefusal) return;
  Require(accepted == expectApply, std::string(who) + " accepted or refused against its rules");
  Require(!(accepted && limit.must), std::string(who) + " accepted padding past the size limit");
}

// A preview first: it reports what the real run will do and leaves every byte as it was.
TrimPlan CheckPreview(const std::string& path, const std::vector<uint8_t>& original,
                      const Control& control, bool expectApply, const PaddingLimit& limit) {
  QuietHost host;
  host.wantsPictures = true;
  TrimJob job(host);
  const bool accepted = job.PreviewFile(path, control.settings);
  CheckAccepted(accepted, expectApply, limit, job.Report(), "the preview");
  Require(!job.Busy(), "the preview left the file open");
  Require(host.completed == 1, "the preview's entry is not completed once");
  Require(ReadWholeFile(path) == original, "the preview changed the file");
  Require(host.pictures.size() == (accepted ? 1u : 0u), "not one picture per analysed file");
  for (const EndsPicture& picture : host.pictures) {
    if (picture.start) CheckWindowPicture(*picture.start);
    if (picture.end) CheckWindowPicture(*picture.end);
  }
  return job.Plan();
}

}  // namespace

void FuzzTrimJob(const uint8_t* data, size_t size) {
  if (size < kControlBytes) return;
  const Control control = ControlFrom(data);
  const std::vector<uint8_t> original =
      BuildFile(control, data + kControlBytes, size - kControlBytes);
  const std::string path = ScratchDir() + "/job.wav";
  ClearJournals();
  WriteWholeFile(path, original);

  TrimSettings effective = control.settings;
  ReplaceOutOfRange(effective);
  const Before before = Judge(path, effective);
  const bool expectApply =
      before.accepted && NeededFrames(effective, before.sampleRate) <= before.frames;

  const PaddingLimit limit =
      PaddingLimitOf(before, effective, control.keepMetadata ? LayoutBytesBound(original) : 0);
  const TrimPlan previewed = CheckPreview(path, original, control, expectApply, limit);
  QuietHost host;
  TrimJob job(host);
  const bool apply = job.AnalyzeFile(path, control.settings);
  Require(host.titles.size() == 1, "not exactly one log entry");
  CheckAccepted(apply, expectApply, limit, job.Report(), "AnalyzeFile");
  if (!apply) {
    Trace(host.titles.empty() ? "(no entry)" : host.titles[0]);
    Require(!job.Busy(), "a refused file stays open");
    Require(host.completed == 1, "a refused entry is not completed");
    Require(host.results.size() == 1 && host.results[0].refusal != RefusalCode::kNone,
            "a refusal without its reason");
    Require(ReadWholeFile(path) == original, "a refused file changed");
    return;
  }
  Require(job.Busy(), "an accepted file is not open");
  const TrimPlan plan = job.Plan();
  CheckPlan(plan, before, effective);
  Require(plan.startCut == previewed.startCut && plan.endPos == previewed.endPos &&
              plan.padFrames == previewed.padFrames &&
              plan.nothingChanged == previewed.nothingChanged,
          "the real run's plan differs from the preview's");
  job.ApplyPlan();
  Require(!job.Busy(), "ApplyPlan left the file open");
  Require(host.completed == 1, "the entry is not completed once");
  Require(host.results.size() == 1 &&
              host.results[0].outcome ==
                  (plan.nothingChanged ? FileOutcome::kNothingToDo : FileOutcome::kCleaned),
          "the entry does not end with its outcome");
  if (control.keepMetadata && MetadataCount(ChunksOf(original)) > 0) {
    CheckMetadataResult(path, original, before, plan, effective);
  } else {
    CheckResult(path, original, before, plan, effective);
  }
  Trace(host.titles[0] + " | frames " + std::to_string(before.frames) + ", cut " +
        std::to_string(plan.startCut) + ".." + std::to_string(plan.endPos) + ", pad " +
        std::to_string(plan.padFrames) + (before.normalizeDue ? ", normalized" : ""));
  for (const std::string& line : host.details[0]) Trace("  " + line);
}

}  // namespace quorvel::fuzz
