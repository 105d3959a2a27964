// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/wav_file.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using test::WavBuilder;

// Checks what opening a WAV file yields: a result code, the start of the audio, the frame count
// and the header kept for later. The builders here produce a well-formed 16-bit stereo file and
// then bend one part of it; OpenCases collects such files with their expected results, and a
// single test runs them all and makes sure that opening leaves the bytes alone. Separate tests
// cover the kept header, reuse of one WavFile, files near 4 GiB and reading frames. An opened file
// stays open even when it was refused, so each Open needs its CloseUnchanged.
WavBuilder Canonical(size_t frames = 10) {
  WavBuilder wav;
  wav.frames = test::PatternFrames(frames);
  return wav;
}

// The payload is filled with 0x5A, the letter Z and not zero. That matters for odd sizes, where a
// zero byte behind the chunk would pass for a pad byte.
WavBuilder::Chunk MakeChunk(const std::string& id, size_t payload) {
  WavBuilder::Chunk chunk;
  chunk.id = id;
  chunk.payload.assign(payload, 0x5A);
  return chunk;
}

// Lets the declared size disagree with the bytes that are present. The size is signed, so -1
// writes 0xFFFFFFFF, and the payload keeps its own length.
WavBuilder::Chunk SizedChunk(const std::string& id, size_t payload, int32_t size) {
  WavBuilder::Chunk chunk = MakeChunk(id, payload);
  chunk.hasSizeOverride = true;
  chunk.sizeOverride = size;
  return chunk;
}

// Cuts the file after the given number of bytes while its header still declares the full sizes.
// The count must not exceed the file's length, since resize would then pad with zeros instead of
// cutting.
std::vector<uint8_t> Prefix(const WavBuilder& wav, size_t bytes) {
  std::vector<uint8_t> all = wav.Bytes();
  all.resize(bytes);
  return all;
}

// One file and what opening it must yield. The bytes come from a function, so a file is built only
// when its case runs.
struct OpenCase {
  const char* name;
  std::function<std::vector<uint8_t>()> Bytes;
  OpenResult result;
  int32_t dataOffset = 0;  // checked when the result is OpenResult::kOk
  int32_t frames = 0;      // checked when the result is OpenResult::kOk
};

// Builds the table of cases. Where one file has two faults, the expected code fixes the order of
// the checks: ids first, then the sample format, then the layout of its fields, and only then the
// walk to the data chunk.
std::vector<OpenCase> OpenCases() {
  std::vector<OpenCase> cases;
  // The offset and frame count may be left out for files that are refused, because the test
  // doesn't look at them then.
  auto add = [&](const char* name, std::function<std::vector<uint8_t>()> bytes, OpenResult result,
                 int32_t offset = 0, int32_t frames = 0) {
    cases.push_back({name, std::move(bytes), result, offset, frames});
  };
  // Wraps a change to the builder, made before the bytes are produced, so that sizes which aren't
  // overridden still fit. The callback is captured by value because the returned function runs
  // after OpenCases has returned.
  auto with = [](std::function<void(WavBuilder&)> change, size_t frames = 10) {
    return [change, frames] {
      WavBuilder wav = Canonical(frames);
      change(wav);
      return wav.Bytes();
    };
  };
  // Changes the finished bytes instead, for damage that the builder has no field for. Here no size
  // is adjusted afterwards.
  auto patched = [](std::function<void(std::vector<uint8_t>&)> change, size_t frames = 10) {
    return [change, frames] {
      std::vector<uint8_t> bytes = Canonical(frames).Bytes();
      change(bytes);
      return bytes;
    };
  };

  add("canonical", with([](WavBuilder&) {}), OpenResult::kOk, 44, 10);

  // Files that end inside the header or the chunk walk.
  add(
      "empty file", [] { return std::vector<uint8_t>{}; }, OpenResult::kBadHeader);
  // One byte less than RIFF header and fmt chunk together: 12 + 8 + 16 = 36.
  add(
      "35 bytes", [] { return Prefix(Canonical(), 35); }, OpenResult::kBadHeader);
  add(
      "36 bytes, nothing after the fmt chunk", [] { return Prefix(Canonical(), 36); },
      OpenResult::kBadHeader);
  // The data id at bytes 36 to 39 is there, but its size is missing.
  add(
      "40 bytes, half a chunk header", [] { return Prefix(Canonical(), 40); },
      OpenResult::kBadHeader);
  add(
      "43 bytes, data header one byte short", [] { return Prefix(Canonical(), 43); },
      OpenResult::kBadHeader);
  // Here the header is complete and declares 40 bytes of audio, but none follow. That is a valid
  // file with 0 frames.
  add(
      "data header ends at the end of the file", [] { return Prefix(Canonical(), 44); },
      OpenResult::kOk, 44, 0);

  // The three ids, exact and case-sensitive.
  add("RIFF in lower case", with([](WavBuilder& w) { w.riffId = "riff"; }), OpenResult::kBadHeader);
  add("RIFX", with([](WavBuilder& w) { w.riffId = "RIFX"; }), OpenResult::kBadHeader);
  add("WAVE in lower case", with([](WavBuilder& w) { w.waveId = "wave"; }), OpenResult::kBadHeader);
  add("AVI instead of WAVE", with([](WavBuilder& w) { w.waveId = "AVI "; }),
      OpenResult::kBadHeader);
  add("fmt in upper case", with([](WavBuilder& w) { w.fmtId = "FMT "; }), OpenResult::kBadHeader);
  // Byte 15 is the last character of the fmt id, normally a space. A zero there must not count as
  // equal.
  add("fmt with a zero byte", patched([](auto& b) { b[15] = 0; }), OpenResult::kBadHeader);
  // Overwrites the fmt id, so that the first chunk in the walk is a data chunk and no format is
  // known yet.
  add("data chunk first", patched([](auto& b) { test::PutId(b, 12, "data"); }),
      OpenResult::kBadHeader);

  // The format fields: the kind of sample first (tag, sub-format), then channels, bits, block
  // align and rate. Taken layouts are in the format table of wav_formats_test.cpp.
  add("IEEE float mono 32-bit", with([](WavBuilder& w) {
        w.formatTag = 3;
        w.channels = 1;
        w.bitsPerSample = 32;
      }),
      OpenResult::kOk, 44, 10);
  // The tag says that the real format is in the extension, but a 16-byte fmt chunk has none, so
  // the kind of sample can't be confirmed as PCM.
  add("extensible format tag without its extension",
      with([](WavBuilder& w) { w.formatTag = 0xFFFE; }), OpenResult::kNotPcm);
  add("format tag 0", with([](WavBuilder& w) { w.formatTag = 0; }), OpenResult::kNotPcm);
  add("format tag 257", with([](WavBuilder& w) { w.formatTag = 0x0101; }), OpenResult::kNotPcm);
  add("A-law, 8 bits mono", with([](WavBuilder& w) {
        w.formatTag = 6;
        w.channels = 1;
        w.bitsPerSample = 8;
        w.blockAlign = 1;
      }),
      OpenResult::kNotPcm);
  // Two faults at once: the kind of sample decides before the channel count is looked at.
  add("not PCM is judged before 0 channels", with([](WavBuilder& w) {
        w.formatTag = 2;
        w.channels = 0;
      }),
      OpenResult::kNotPcm);
  // The same 40 bytes of audio hold 20 frames of 2 bytes. The builder's audio stays the same in
  // this group, and the frame count follows from the block align.
  add("PCM mono 16-bit", with([](WavBuilder& w) {
        w.channels = 1;
        w.blockAlign = 2;
      }),
      OpenResult::kOk, 44, 20);
  // Six channels of 16 bits would need a block align of 12, and the header says 4.
  add("PCM 6 channels with a stereo block align", with([](WavBuilder& w) { w.channels = 6; }),
      OpenResult::kUnsupported);
  add("PCM 0 channels", with([](WavBuilder& w) { w.channels = 0; }), OpenResult::kUnsupported);
  // The block align fits, 33 * 2 = 66, so it is the channel count itself that is refused. The next
  // case shows that 32 is the highest one taken.
  add("PCM 33 channels", with([](WavBuilder& w) {
        w.channels = 33;
        w.blockAlign = 66;
      }),
      OpenResult::kUnsupported);
  // Accepted, but the 40 bytes of audio don't fill a single 64-byte frame, hence 0 frames.
  add("PCM 32 channels", with([](WavBuilder& w) {
        w.channels = 32;
        w.blockAlign = 64;
      }),
      OpenResult::kOk, 44, 0);
  add("mono 8-bit", with([](WavBuilder& w) {
        w.channels = 1;
        w.bitsPerSample = 8;
        w.blockAlign = 1;
      }),
      OpenResult::kOk, 44, 40);
  add("stereo 8-bit", with([](WavBuilder& w) {
        w.bitsPerSample = 8;
        w.blockAlign = 2;
      }),
      OpenResult::kOk, 44, 20);
  // 40 / 6 gives 6 whole frames; the 4 bytes left over are not counted.
  add("stereo 24-bit", with([](WavBuilder& w) {
        w.bitsPerSample = 24;
        w.blockAlign = 6;
      }),
      OpenResult::kOk, 44, 6);
  add("stereo 32-bit PCM", with([](WavBuilder& w) {
        w.bitsPerSample = 32;
        w.blockAlign = 8;
      }),
      OpenResult::kOk, 44, 5);
  // Sample sizes that aren't whole bytes are refused, even though the block align of 4 would suit
  // samples stored in 16 bits.
  add("stereo 12-bit PCM", with([](WavBuilder& w) { w.bitsPerSample = 12; }),
      OpenResult::kUnsupported);
  // The block align 2 * 8 = 16 is right, so the refusal comes from the sample size. Float samples
  // of 64 bits are taken, as a later case shows.
  add("stereo 64-bit PCM", with([](WavBuilder& w) {
        w.bitsPerSample = 64;
        w.blockAlign = 16;
      }),
      OpenResult::kUnsupported);
  add("float of 16 bits", with([](WavBuilder& w) { w.formatTag = 3; }), OpenResult::kUnsupported);
  add("float of 24 bits", with([](WavBuilder& w) {
        w.formatTag = 3;
        w.bitsPerSample = 24;
        w.blockAlign = 6;
      }),
      OpenResult::kUnsupported);
  // 40 / 16 gives 2 frames, with 8 bytes left over.
  add("float of 64 bits", with([](WavBuilder& w) {
        w.formatTag = 3;
        w.bitsPerSample = 64;
        w.blockAlign = 16;
      }),
      OpenResult::kOk, 44, 2);
  add("16 bits with block align 8", with([](WavBuilder& w) { w.blockAlign = 8; }),
      OpenResult::kUnsupported);
  add("16 bits with block align 2", with([](WavBuilder& w) { w.blockAlign = 2; }),
      OpenResult::kUnsupported);
  // Stereo with 8 bits needs a block align of 2, so the default of 4 no longer fits once the bits
  // change.
  add("block align 4 with 8 bits", with([](WavBuilder& w) { w.bitsPerSample = 8; }),
      OpenResult::kUnsupported);
  add("block align 4 with 32 bits", with([](WavBuilder& w) { w.bitsPerSample = 32; }),
      OpenResult::kUnsupported);
  add("bad RIFF id wins over a float format", with([](WavBuilder& w) {
        w.riffId = "riff";
        w.formatTag = 3;
      }),
      OpenResult::kBadHeader);
  // The format is judged as soon as the fmt chunk is read, so the missing data chunk is never
  // reported.
  add("a format not PCM without data chunk", with([](WavBuilder& w) {
        w.formatTag = 0x55;
        w.omitData = true;
      }),
      OpenResult::kNotPcm);
  // The block align of 4 contradicts stereo with 8 bits. The result is kUnsupported and not
  // kBadHeader because the 36 bytes still hold the whole fmt chunk, which is judged before the
  // walk runs out of file.
  add(
      "8-bit header only",
      [] {
        WavBuilder w = Canonical();
        w.bitsPerSample = 8;
        return Prefix(w, 36);
      },
      OpenResult::kUnsupported);

  // The chunk walk.
  add("fmt chunk of 18 bytes", with([](WavBuilder& w) {
        w.fmtExtra = {0, 0};
      }),
      OpenResult::kOk, 46, 10);
  // 24 more bytes in the fmt chunk move the audio from 44 to 68. Their content is ignored, since
  // the tag is plain PCM.
  add("fmt chunk of 40 bytes", with([](WavBuilder& w) { w.fmtExtra.assign(24, 7); }),
      OpenResult::kOk, 68, 10);
  add("LIST chunk before data",
      with([](WavBuilder& w) { w.chunksBeforeData = {MakeChunk("LIST", 26)}; }), OpenResult::kOk,
      78, 10);
  // Steps over 12, 12 and 8 bytes: 44 + 32 = 76. The last chunk has no payload, and the walk must
  // still move past its header.
  add("three chunks before data", with([](WavBuilder& w) {
        w.chunksBeforeData = {MakeChunk("LIST", 4), MakeChunk("fact", 4), MakeChunk("junk", 0)};
      }),
      OpenResult::kOk, 76, 10);
  add("DATA in upper case is another chunk",
      with([](WavBuilder& w) { w.chunksBeforeData = {MakeChunk("DATA", 4)}; }), OpenResult::kOk, 56,
      10);
  // The byte after the payload is the d of the data id. Because it is not zero it isn't taken for
  // a pad byte, and the audio starts at 44 + 8 + 3 = 55.
  add("odd chunk size, no pad byte",
      with([](WavBuilder& w) { w.chunksBeforeData = {MakeChunk("junk", 3)}; }), OpenResult::kOk, 55,
      10);
  add("odd fmt size, no pad byte", with([](WavBuilder& w) { w.fmtExtra = {9}; }), OpenResult::kOk,
      45, 10);
  // With a zero byte behind the odd payload the walk skips one byte more and finds the audio at
  // 56.
  add("odd chunk size with a pad byte", with([](WavBuilder& w) {
        w.chunksBeforeData = {MakeChunk("junk", 3)};
        w.padOddChunks = true;
      }),
      OpenResult::kOk, 56, 10);
  // The fmt chunk follows the same pad rule as the other chunks: 17 bytes and one pad byte put the
  // audio at 46.
  add("odd fmt size with a pad byte", with([](WavBuilder& w) {
        w.fmtExtra = {9};
        w.padOddChunks = true;
      }),
      OpenResult::kOk, 46, 10);
  // A non-zero byte after an odd chunk is taken as the next id: here "Zdat" with a huge size.
  add("odd chunk size, a payload byte where the pad would be",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("junk", 4, 3)}; }),
      OpenResult::kNoData);
  // The file ends right after an odd payload, so there is no byte that could be a pad byte and no
  // room for another header.
  add("odd chunk that ends the file, no data chunk", with([](WavBuilder& w) {
        w.omitData = true;
        w.chunksBeforeData = {MakeChunk("LIST", 21)};
      }),
      OpenResult::kBadHeader);
  add("no data chunk, last chunk ends at the end of the file", with([](WavBuilder& w) {
        w.omitData = true;
        w.chunksBeforeData = {MakeChunk("LIST", 20)};
      }),
      OpenResult::kBadHeader);
  // Three bytes can't hold the 8-byte header of another chunk, so the walk ends as it does at the
  // end of the file.
  add("no data chunk, last chunk ends 3 bytes before the end", with([](WavBuilder& w) {
        w.omitData = true;
        w.chunksBeforeData = {MakeChunk("LIST", 20)};
        w.trailing = {1, 2, 3};
      }),
      OpenResult::kBadHeader);
  // The limit between two results: a chunk that ends exactly with the file gives kBadHeader, one
  // that claims a single byte more gives kNoData.
  add("chunk running one byte past the end of the file", with([](WavBuilder& w) {
        w.omitData = true;
        w.chunksBeforeData = {SizedChunk("LIST", 20, 21)};
      }),
      OpenResult::kNoData);
  add("chunk claiming more than the file before data",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("LIST", 10, 100)}; }),
      OpenResult::kNoData);
  // The format fields are intact and acceptable, so the fault shows only when the walk tries to
  // step over the fmt payload.
  add("fmt payload running past the end of the file", with([](WavBuilder& w) {
        w.hasFmtSizeOverride = true;
        w.fmtSizeOverride = 1000;
      }),
      OpenResult::kNoData);
  // The payload starts at 44, and 44 + 0x7FFFFFF0 no longer fits a signed 32-bit number. The sum
  // must be formed in a wider type, or it would turn negative and seem to lie inside the file.
  add("chunk size whose end passes 2^31 - 1",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("LIST", 4, 0x7FFFFFF0)}; }),
      OpenResult::kNoData);
  add("chunk size 2^31 - 1",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("LIST", 4, 0x7FFFFFFF)}; }),
      OpenResult::kNoData);
  add("fmt size 2^31 - 1", with([](WavBuilder& w) {
        w.hasFmtSizeOverride = true;
        w.fmtSizeOverride = 0x7FFFFFFF;
      }),
      OpenResult::kNoData);

  // Sizes with bit 31 set before the data chunk never move the walk backwards.
  add("chunk size -8 (would read itself again)",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("LIST", 4, -8)}; }),
      OpenResult::kBadHeader);
  // Bit 31 leads to kBadHeader, unlike sizes up to 2^31 - 1 that run past the end, which give
  // kNoData.
  add("chunk size -1",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("LIST", 4, -1)}; }),
      OpenResult::kBadHeader);
  add("chunk size -44 (back to the fmt chunk)",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("LIST", 4, -44)}; }),
      OpenResult::kBadHeader);
  // The lowest value of a signed 32-bit number, which has no positive counterpart in that type.
  add("chunk size -2^31", with([](WavBuilder& w) {
        w.chunksBeforeData = {SizedChunk("LIST", 4, static_cast<int32_t>(0x80000000u))};
      }),
      OpenResult::kBadHeader);
  add("fmt size -4", with([](WavBuilder& w) {
        w.hasFmtSizeOverride = true;
        w.fmtSizeOverride = -4;
      }),
      OpenResult::kBadHeader);
  // The fmt payload starts at byte 20, so a signed sum of 20 - 20 would send the walk back to the
  // RIFF id.
  add("fmt size -20 (walk at byte 0)", with([](WavBuilder& w) {
        w.hasFmtSizeOverride = true;
        w.fmtSizeOverride = -20;
      }),
      OpenResult::kBadHeader);
  add("fmt size -2^31", with([](WavBuilder& w) {
        w.hasFmtSizeOverride = true;
        w.fmtSizeOverride = static_cast<int32_t>(0x80000000u);
      }),
      OpenResult::kBadHeader);

  // A fmt chunk of fewer than 16 bytes, even when the format fields hold a data chunk header.
  add("fmt size 15", with([](WavBuilder& w) {
        // One byte less than the 16 bytes of format fields. All the fields are present in the
        // file, yet the declared size is what counts.
        w.hasFmtSizeOverride = true;
        w.fmtSizeOverride = 15;
      }),
      OpenResult::kBadHeader);
  // With 4 payload bytes the next chunk header would be at 20 + 4 = 24, where the data id is
  // planted. The file must be refused before the walk can take the sample rate field for a data
  // chunk.
  add("fmt size 4, SampleRate reads as a data id", patched([](auto& b) {
        test::PutInt32(b, 16, 4);
        test::PutId(b, 24, "data");
      }),
      OpenResult::kBadHeader);
  // The same trap four bytes further on: 20 + 8 = 28.
  add("fmt size 8, ByteRate reads as a data id", patched([](auto& b) {
        test::PutInt32(b, 16, 8);
        test::PutId(b, 28, "data");
      }),
      OpenResult::kBadHeader);

  // The frame count: the smallest of the file's end, the RIFF chunk's end and the data's end.
  add("data size beyond the end of the file", with([](WavBuilder& w) {
        // The declared 4000 bytes are cut down to the 40 that the file has.
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 4000;
      }),
      OpenResult::kOk, 44, 10);
  // 43 bytes are left in the file, and 43 / 4 gives 10 whole frames.
  add("data size beyond the file, file ends inside a frame", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 4000;
        w.dataTail = {1, 2, 3};
      }),
      OpenResult::kOk, 44, 10);
  add("data size 2^31 - 1", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 0x7FFFFFFF;
      }),
      OpenResult::kOk, 44, 10);
  add("data size 2^31 - 1 with RIFF size 2^31 - 1", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 0x7FFFFFFF;
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = 0x7FFFFFFF;
      }),
      OpenResult::kOk, 44, 10);
  // Sizes are unsigned: every size past the end runs to the end of the file.
  add("data size 0xFFFFFFFF", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = -1;
      }),
      OpenResult::kOk, 44, 10);
  // A data size with bit 31 set is taken as a very large size and limited by the end of the file.
  // The chunks before the data chunk are treated more strictly and refused for such a size.
  add("data size 2^31", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = static_cast<int32_t>(0x80000000u);
      }),
      OpenResult::kOk, 44, 10);
  // The RIFF size is a regular one here, so the 0 is believed and the audio is empty. The streamed
  // cases further down show when it isn't.
  add("data size 0 with audio after it", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 0;
      }),
      OpenResult::kOk, 44, 0);
  // The data size ends inside the third frame: 10 / 4 gives 2.
  add("data size 10", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 10;
      }),
      OpenResult::kOk, 44, 2);
  add("data size 7", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 7;
      }),
      OpenResult::kOk, 44, 1);
  // Less than one frame is no error; the file opens with 0 frames.
  add("data size 3", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 3;
      }),
      OpenResult::kOk, 44, 0);
  // The chunk's size and the file's end agree on 10 bytes, so the half frame comes from the file
  // itself and is dropped.
  add("10-byte data chunk that ends the file",
      with(
          [](WavBuilder& w) {
            w.dataTail = {1, 2};
          },
          2),
      OpenResult::kOk, 44, 2);
  add("trailing bytes after the data chunk", with([](WavBuilder& w) { w.trailing.assign(100, 9); }),
      OpenResult::kOk, 44, 10);
  // The RIFF size never shortens the audio.
  add("RIFF size ending at frame 5", with([](WavBuilder& w) {
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = 36 + 20;
      }),
      OpenResult::kOk, 44, 10);
  // 8 + 30 = 38 lies inside the data chunk header at bytes 36 to 43. The walk still reads past
  // this end and finds the audio.
  add("RIFF size ending inside the data chunk header", with([](WavBuilder& w) {
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = 30;
      }),
      OpenResult::kOk, 44, 10);
  // A RIFF size of 0 alone doesn't make the reader ignore a data size that fits the file.
  add("RIFF size 0 with the right data size", with([](WavBuilder& w) {
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = 0;
      }),
      OpenResult::kOk, 44, 10);
  add("RIFF size 0xFFFFFFFF with the right data size", with([](WavBuilder& w) {
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = -1;
      }),
      OpenResult::kOk, 44, 10);
  add("RIFF size 2^31 - 1", with([](WavBuilder& w) {
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = 0x7FFFFFFF;
      }),
      OpenResult::kOk, 44, 10);
  // The data size allows 24 / 4 = 6 frames and the RIFF size only 16 / 4 = 4, so a result of 6
  // tells which of them was used.
  add("data size limits, the RIFF size does not", with([](WavBuilder& w) {
        w.hasDataSizeOverride = true;
        w.dataSizeOverride = 24;
        w.hasRiffSizeOverride = true;
        w.riffSizeOverride = 36 + 16;
      }),
      OpenResult::kOk, 44, 6);

  // Streamed headers: a writer that could not go back to fill in the sizes.
  auto streamed = [&](uint32_t riffSize, uint32_t dataSize) {
    return with([=](WavBuilder& w) {
      w.hasRiffSizeOverride = true;
      w.riffSizeOverride = static_cast<int32_t>(riffSize);
      w.hasDataSizeOverride = true;
      w.dataSizeOverride = static_cast<int32_t>(dataSize);
      w.dataTail = {1, 2, 3};
    });
  };
  // With both sizes 0 the data size is not believed, and the audio runs to the end of the file.
  add("streamed: RIFF and data size 0", streamed(0, 0), OpenResult::kOk, 44, 10);
  add("streamed: RIFF size 0xFFFFFFFF, data size 0", streamed(0xFFFFFFFF, 0), OpenResult::kOk, 44,
      10);
  add("streamed: both sizes 0xFFFFFFFF", streamed(0xFFFFFFFF, 0xFFFFFFFF), OpenResult::kOk, 44, 10);
  // A data size of 1048576 bytes is larger than the file, so the end of the file limits it
  // whatever the RIFF size says.
  add("streamed: RIFF size 0, data size past the end", streamed(0, 1 << 20), OpenResult::kOk, 44,
      10);
  // 36 + 43 = 79 is the true RIFF size, the mark of a finished file. The data size of 0 then means
  // an empty data chunk, although 43 bytes follow it.
  add("data size 0 with a finished RIFF size", streamed(36 + 43, 0), OpenResult::kOk, 44, 0);

  // Chunks before the fmt chunk, and a second fmt chunk.
  add("JUNK before fmt", with([](WavBuilder& w) { w.chunksBeforeFmt = {MakeChunk("JUNK", 28)}; }),
      OpenResult::kOk, 80, 10);
  // 8 + 13 + 1 = 22 bytes precede the fmt chunk, which moves the audio to 66.
  add("LIST before fmt, odd with a pad byte", with([](WavBuilder& w) {
        w.chunksBeforeFmt = {MakeChunk("LIST", 13)};
        w.padOddChunks = true;
      }),
      OpenResult::kOk, 66, 10);
  add("bext of 605 bytes with its pad byte before data", with([](WavBuilder& w) {
        w.chunksBeforeData = {MakeChunk("bext", 605)};
        w.padOddChunks = true;
      }),
      OpenResult::kOk, 44 + 8 + 606, 10);
  add("bext of 605 bytes without its pad byte",
      with([](WavBuilder& w) { w.chunksBeforeData = {MakeChunk("bext", 605)}; }), OpenResult::kOk,
      44 + 8 + 605, 10);
  // Each chunk needs its pad byte skipped: JUNK takes 8 + 1 + 1 = 10 bytes, fmt 8 + 19 + 1 = 28
  // and LIST 8 + 5 + 1 = 14. Missing one of them would put the next header off by a byte.
  add("JUNK, fmt, then data, all odd", with([](WavBuilder& w) {
        w.chunksBeforeFmt = {MakeChunk("JUNK", 1)};
        w.fmtExtra = {0, 0, 1};
        w.chunksBeforeData = {MakeChunk("LIST", 5)};
        w.padOddChunks = true;
      }),
      OpenResult::kOk, 12 + 10 + 28 + 14 + 8, 10);
  // The insertion moves the fmt chunk to byte 20, where its id is then overwritten. The walk thus
  // skips an empty JUNK chunk and meets a data chunk with no format read before it.
  add("data before fmt, behind a JUNK chunk", patched([](auto& b) {
        b.insert(b.begin() + 12, {'J', 'U', 'N', 'K', 0, 0, 0, 0});
        test::PutId(b, 20, "data");
      }),
      OpenResult::kBadHeader);
  // The second chunk holds real format fields, for one channel with a block align of 4. If they
  // replaced the first ones the file would be refused, so kOk shows that the first fmt chunk
  // counts.
  add("a second fmt chunk is skipped", with([](WavBuilder& w) {
        WavBuilder mono;
        mono.channels = 1;
        const std::vector<uint8_t> bytes = mono.Bytes();
        WavBuilder::Chunk second = MakeChunk("fmt ", 0);
        second.payload.assign(bytes.begin() + 20, bytes.begin() + 36);
        w.chunksBeforeData = {second};
      }),
      OpenResult::kOk, 68, 10);
  // Being skipped doesn't free the chunk from the size rule: bit 31 is refused here as well.
  add("a second fmt chunk with bit 31 in its size",
      with([](WavBuilder& w) { w.chunksBeforeData = {SizedChunk("fmt ", 16, -16)}; }),
      OpenResult::kBadHeader);
  // Three channels don't fit the block align of 4. That is found before the walk reaches the LIST
  // chunk with its 4000 claimed bytes.
  add("the format is judged before a chunk past the end", with([](WavBuilder& w) {
        w.channels = 3;
        w.chunksBeforeData = {SizedChunk("LIST", 4, 4000)};
      }),
      OpenResult::kUnsupported);
  add(
      "11 bytes", [] { return Prefix(Canonical(), 11); }, OpenResult::kBadHeader);
  // The RIFF and WAVE ids are complete, but no chunk header follows.
  add(
      "12 bytes, RIFF and WAVE only", [] { return Prefix(Canonical(), 12); },
      OpenResult::kBadHeader);

  // WAVE_FORMAT_EXTENSIBLE: PCM when its fmt chunk holds the PCM subformat.
  add("extensible PCM", with([](WavBuilder& w) {
        // The extension adds 24 bytes, which makes a fmt chunk of 40 bytes and puts the audio at
        // 68.
        w.formatTag = 0xFFFE;
        w.fmtExtra = test::ExtensibleFmtExtra();
      }),
      OpenResult::kOk, 68, 10);
  // The sub-format says float here, and with 16 bits it is refused just like the plain float tag
  // with 16 bits.
  add("extensible float of 16 bits", with([](WavBuilder& w) {
        w.formatTag = 0xFFFE;
        w.fmtExtra = test::ExtensibleFmtExtra(false);
      }),
      OpenResult::kUnsupported);
  add("extensible with another sub-format", with([](WavBuilder& w) {
        w.formatTag = 0xFFFE;
        w.fmtExtra = test::ExtensibleFmtExtra();
        // The sub-format starts at byte 8 of the extension, after the extension size, the valid
        // bits and the channel mask. Its first bytes hold the format code, so 2 names neither PCM
        // nor float.
        w.fmtExtra[8] = 0x02;
      }),
      OpenResult::kNotPcm);
  add("extensible PCM in a 39-byte fmt chunk", with([](WavBuilder& w) {
        w.formatTag = 0xFFFE;
        w.fmtExtra = test::ExtensibleFmtExtra();
        // Drops the last byte of the sub-format. A sub-format that isn't complete can't be
        // compared, so the chunk counts as not PCM even though the remaining bytes match.
        w.fmtExtra.pop_back();
      }),
      OpenResult::kNotPcm);
  // The fields of an extensible header go through the same block align check: one channel of 16
  // bits needs 2, not 4.
  add("extensible PCM mono with a stereo block align", with([](WavBuilder& w) {
        w.formatTag = 0xFFFE;
        w.channels = 1;
        w.fmtExtra = test::ExtensibleFmtExtra();
      }),
      OpenResult::kUnsupported);
  add(
      "extensible, the file ends inside the subformat",
      [] {
        WavBuilder w = Canonical();
        w.formatTag = 0xFFFE;
        w.fmtExtra = test::ExtensibleFmtExtra();
        // The fmt payload starts at 20 and its sub-format at 20 + 24 = 44, so 50 bytes end in the
        // middle of it. The chunk declares all 40 bytes and the file lacks them, which is a broken
        // header and not another format.
        return Prefix(w, 20 + 30);
      },
      OpenResult::kBadHeader);

  // The sample rate: at least 16 Hz.
  for (uint32_t rate : {0u, 1u, 15u}) {
    // The rate is captured by value, because the function runs after the loop variable is gone.
    add("sample rate below 16 Hz", with([rate](WavBuilder& w) { w.sampleRate = rate; }),
        OpenResult::kUnsupported);
  }
  add("sample rate 16 Hz", with([](WavBuilder& w) { w.sampleRate = 16; }), OpenResult::kOk, 44, 10);
  return cases;
}

// Runs the whole table. Besides the result it checks two promises that hold for refused files too:
// the file stays open until it is closed, and opening and closing write nothing.
TEST(WavOpen, ResultCodesDataStartAndFrames) {
  test::TempDir dir;
  for (const OpenCase& c : OpenCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.Bytes();
    const std::string path = dir.Write("case.wav", bytes);
    WavFile wav;
    EXPECT_EQ(wav.Open(path), c.result);
    // The file stays open whatever the result, until it is closed unchanged.
    EXPECT_TRUE(wav.IsOpen());
    // For the other results the table has no expected offset or frame count, so nothing is
    // compared.
    if (c.result == OpenResult::kOk) {
      EXPECT_EQ(wav.DataOffset(), c.dataOffset);
      EXPECT_EQ(wav.Frames(), c.frames);
      // Opening doesn't measure the audio; -1 stands for a peak that isn't known yet.
      EXPECT_EQ(wav.Peak(), -1);
    }
    wav.CloseUnchanged();
    EXPECT_FALSE(wav.IsOpen());
    EXPECT_EQ(test::ReadFileBytes(path), bytes) << "the file must keep every byte";
  }
}

// Uses an odd sample rate and a LIST chunk so that the kept fields must come from the file and not
// from defaults.
TEST(WavOpen, KeepsTheHeaderAndTheDataChunkHeader) {
  test::TempDir dir;
  WavBuilder w = Canonical(3);
  w.sampleRate = 12345;
  w.chunksBeforeData = {MakeChunk("LIST", 6)};
  const std::vector<uint8_t> bytes = w.Bytes();
  WavFile wav;
  ASSERT_EQ(wav.Open(dir.Write("a.wav", bytes)), OpenResult::kOk);
  const WavHeader& h = wav.Header();
  // The length is given because the id is four characters without a terminating zero.
  EXPECT_EQ(std::string(h.riffId.data(), 4), "RIFF");
  EXPECT_EQ(h.riffSize, static_cast<uint32_t>(test::ReadInt32(bytes, 4)));
  EXPECT_EQ(std::string(h.waveId.data(), 4), "WAVE");
  EXPECT_EQ(std::string(h.fmtId.data(), 4), "fmt ");
  EXPECT_EQ(h.fmtSize, 16u);
  EXPECT_EQ(h.formatTag, 1);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.sampleRate, 12345u);
  EXPECT_EQ(h.byteRate, 12345u * 4);
  EXPECT_EQ(h.blockAlign, 4);
  EXPECT_EQ(h.bitsPerSample, 16);
  EXPECT_EQ(std::string(wav.DataChunk().chunkId.data(), 4), "data");
  EXPECT_EQ(wav.DataChunk().chunkSize, 12u);
  // 44 + 8 + 6 = 58: the data chunk header kept above was found behind the LIST chunk.
  EXPECT_EQ(wav.DataOffset(), 58);
  wav.CloseUnchanged();
}

TEST(WavOpen, ReportsTheSampleRate) {
  test::TempDir dir;
  // From the lowest rate taken to the highest that fits the field: there is no upper limit, and
  // the unsigned value must come back without a change of sign.
  for (uint32_t rate : {16u, 8000u, 48000u, 96000u, 0xFFFFFFFFu}) {
    WavBuilder w = Canonical(4);
    w.sampleRate = rate;
    WavFile wav;
    EXPECT_EQ(wav.Open(dir.Write("a.wav", w.Bytes())), OpenResult::kOk) << rate;
    EXPECT_EQ(wav.Frames(), 4);
    EXPECT_EQ(wav.SampleRate(), rate);
    wav.CloseUnchanged();
  }
}

// Whatever the file's fmt chunk said and wherever it stood, the header kept for Commit is the
// plain PCM one: "RIFF", "WAVE", "fmt ", tag 1 and the file's other format fields.
TEST(WavOpen, KeepsAPlainPcmHeaderForCommit) {
  test::TempDir dir;
  WavBuilder w = Canonical(3);
  w.sampleRate = 48000;
  w.formatTag = 0xFFFE;
  w.fmtExtra = test::ExtensibleFmtExtra();
  w.chunksBeforeFmt = {MakeChunk("JUNK", 28)};
  const std::vector<uint8_t> bytes = w.Bytes();
  WavFile wav;
  ASSERT_EQ(wav.Open(dir.Write("a.wav", bytes)), OpenResult::kOk);
  const WavHeader& h = wav.Header();
  EXPECT_EQ(std::string(h.riffId.data(), 4), "RIFF");
  EXPECT_EQ(std::string(h.waveId.data(), 4), "WAVE");
  EXPECT_EQ(std::string(h.fmtId.data(), 4), "fmt ");
  // The size is the one field that still tells of the file's own fmt chunk: 16 + 24 = 40, although
  // the tag has been turned into plain PCM.
  EXPECT_EQ(h.fmtSize, 40u);
  EXPECT_EQ(h.formatTag, 1);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.sampleRate, 48000u);
  EXPECT_EQ(h.byteRate, 48000u * 4);
  EXPECT_EQ(h.blockAlign, 4);
  EXPECT_EQ(h.bitsPerSample, 16);
  // RIFF header, JUNK with 8 + 28 bytes, fmt with 8 + 40 bytes and the data chunk header: 104.
  EXPECT_EQ(wav.DataOffset(), 12 + 36 + 48 + 8);
  wav.CloseUnchanged();
}

// Alternates refused and accepted files on one object to show that nothing from an earlier file
// affects the next. The refused file has to be closed as well, since a failed Open leaves it open.
TEST(WavOpen, OneEngineOpensFileAfterFile) {
  test::TempDir dir;
  WavFile wav;
  WavBuilder bad = Canonical();
  bad.channels = 3;  // with a stereo block align
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(wav.Open(dir.Write("bad.wav", bad.Bytes())), OpenResult::kUnsupported);
    wav.CloseUnchanged();
    EXPECT_EQ(wav.Open(dir.Write("good.wav", Canonical(7).Bytes())), OpenResult::kOk);
    EXPECT_EQ(wav.Frames(), 7);
    wav.CloseUnchanged();
  }
}

// Sparse RIFF files at the 4 GiB limit: positions and sums must not wrap around, and a file that
// its 32-bit sizes can't count is refused for its size.
TEST(WavOpen, FilesAtTheSizeLimit) {
  test::TempDir dir;
  WavBuilder w;
  w.hasDataSizeOverride = true;
  w.dataSizeOverride = 0x7FFFFFFF;
  w.hasRiffSizeOverride = true;
  w.riffSizeOverride = 0x7FFFFFFF;
  const std::string path = dir.Write("big.wav", w.Bytes());

  std::filesystem::resize_file(path, 0x7FFFFFFF);
  WavFile wav;
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  // The end of the file is the limit here: 2147483603 bytes after the header give 536870900
  // frames.
  EXPECT_EQ(wav.Frames(), (0x7FFFFFFF - 44) / 4);  // the data size counts
  wav.CloseUnchanged();

  std::filesystem::resize_file(path, 0xFFFFFFFF);
  ASSERT_EQ(wav.Open(path), OpenResult::kOk);
  // Now the data size is the limit, with 536870911 frames. The audio ends at 44 + 2147483644,
  // which is more than a signed 32-bit position can hold.
  EXPECT_EQ(wav.Frames(), 0x7FFFFFFF / 4);  // the whole declared data, past 2 GiB
  // Computed in 64 bits, since both the file size and the end of the audio exceed the signed
  // 32-bit range.
  EXPECT_EQ(wav.BytesAfterData(), int64_t{0xFFFFFFFF} - (44 + int64_t{4} * (0x7FFFFFFF / 4)));
  wav.CloseUnchanged();

  // One byte more, exactly 4 GiB, and the file is refused although its header hasn't changed.
  std::filesystem::resize_file(path, 0x100000000);
  EXPECT_EQ(wav.Open(path), OpenResult::kUnsupported);
  // Checked fatally because the next line dereferences it.
  ASSERT_TRUE(wav.RefusedFormat());
  EXPECT_EQ(wav.RefusedFormat()->riffBytes, int64_t{0x100000000});
  EXPECT_TRUE(wav.IsOpen());
  wav.CloseUnchanged();
  EXPECT_EQ(std::filesystem::file_size(path), 0x100000000u);
}

// Reads a range of frames into the middle of a buffer. The three fmt extensions put the audio at
// 44, 46 and 67, so positions that aren't multiples of the frame size are covered too.
TEST(WavReadFrames, ReadsIntoTheBufferAtTheIndex) {
  test::TempDir dir;
  for (const std::vector<uint8_t>& extra :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{0, 0}, std::vector<uint8_t>(23, 1)}) {
    WavBuilder w = Canonical(50);
    w.fmtExtra = extra;
    SCOPED_TRACE(extra.size());
    WavFile wav;
    ASSERT_EQ(wav.Open(dir.Write("a.wav", w.Bytes())), OpenResult::kOk);
    std::vector<StereoFrame> buffer(20, StereoFrame{7, 7});
    // The arguments are the buffer, the index to fill from, the first frame and the count: frames
    // 40 to 49 go to the elements 5 to 14.
    wav.ReadFrames(buffer, 5, 40, 10);  // the last ten frames
    for (int i = 0; i < 20; ++i) {
      const bool read = i >= 5 && i < 15;
      // Element 5 holds frame 40, hence the 35. The condition also keeps the index inside the 50
      // frames, since element 15 would ask for frame 50.
      const StereoFrame want = read ? w.frames[35 + i] : StereoFrame{7, 7};
      EXPECT_EQ(buffer[i].left, want.left) << i;
      EXPECT_EQ(buffer[i].right, want.right) << i;
    }
    // Goes back to the first frame after the last ones were read, so each call must set its own
    // position in the file.
    wav.ReadFrames(buffer, 0, 0, 1);
    EXPECT_EQ(buffer[0].left, w.frames[0].left);
    EXPECT_EQ(buffer[0].right, w.frames[0].right);

    std::vector<StereoFrame> untouched(3, StereoFrame{9, 9});
    // Both the buffer index 3 and the frame 50 are one past the end. With a count of 0 this is
    // allowed and must neither write nor close the file.
    wav.ReadFrames(untouched, 3, 50, 0);  // nothing to read, even at the end of the audio
    EXPECT_EQ(untouched[2].left, 9);
    EXPECT_TRUE(wav.IsOpen());
    wav.CloseUnchanged();
  }
}

// Frame numbers count from the current start of the audio: after skipping 3 of 8 frames, frame 0
// is the file's fourth, and 5 are left to read. No commit is needed for this.
TEST(WavReadFrames, FollowsTheDataStartAfterSkipStart) {
  test::TempDir dir;
  const WavBuilder w = Canonical(8);
  WavFile wav;
  ASSERT_EQ(wav.Open(dir.Write("a.wav", w.Bytes())), OpenResult::kOk);
  wav.SkipStart(3);
  std::vector<StereoFrame> buffer(5);
  wav.ReadFrames(buffer, 0, 0, 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[i].left, w.frames[3 + i].left) << i;
  wav.CloseUnchanged();
}

}  // namespace
}  // namespace quorvel
