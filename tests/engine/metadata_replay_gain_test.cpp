// SPDX-License-Identifier: MIT
// ReplayGain values after a normalization: what each field becomes, the peak the scaling leaves,
// and the fields of LIST/INFO entries and iXML elements edited in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/info_list_fields.h"
#include "engine/ixml_fields.h"
#include "engine/replay_gain_tags.h"

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

// The bytes of the text alone, with no terminating zero, so that it serves both for whole payloads
// and for the four-byte type at the head of a list.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Appends the value with its low byte first, the order RIFF sizes use: 300 becomes 2C 01 00 00.
// The shift runs on an unsigned value, so no sign bits come into the bytes.
void Put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// One field as stored and what ReplayGainChange must answer for it. For kRemove and kKeep the
// expected text stays empty and is not compared.
struct ChangeCase {
  std::string name;
  std::string value;
  FieldChange::Kind kind;
  std::string expected;  // the new value, for kSet
};

// A gain of +12.04 dB applied, 10^(12.04 / 20) = 3.999447 times; the scaled audio peaks at
// 0.999878. A peak becomes the stored one times that, or the audio's own peak where that is more.
TEST(ReplayGainChange, GainsGoDownByTheGainAndPeaksFollowTheScaledAudio) {
  // The gain applied in dB, then the peak of the audio after scaling. A stored gain falls by the
  // first number, 3.00 - 12.04 = -9.04; a stored peak never ends below the second.
  const LevelChange change{12.04, 0.999878};
  using Kind = FieldChange::Kind;
  // Names match in any letter case but must match whole, hence the TRACK_GAINS row. What stands
  // around a gain's number, such as leading blanks or the unit, is kept, while the number is
  // written anew with a sign and two decimals. Peaks come out with six decimals however many were
  // stored. In the +12.038 row the result is -0.002, which rounds to zero and must not keep its
  // minus sign.
  const ChangeCase cases[] = {
      {"REPLAYGAIN_TRACK_GAIN", "+3.00 dB", Kind::kSet, "-9.04 dB"},
      {"replaygain_track_gain", "-6.50 dB", Kind::kSet, "-18.54 dB"},
      {"REPLAYGAIN_ALBUM_GAIN", "15", Kind::kSet, "+2.96"},
      {"Replaygain_Album_Gain", "  +12.04 dB", Kind::kSet, "  +0.00 dB"},
      {"REPLAYGAIN_TRACK_GAIN", "+12.038 dB", Kind::kSet, "+0.00 dB"},  // never "-0.00"
      {"REPLAYGAIN_TRACK_GAIN", "-7.89 LU", Kind::kSet, "-19.93 LU"},
      {"REPLAYGAIN_TRACK_GAIN", ".5dB", Kind::kSet, "-11.54dB"},
      // 0.25 x 3.999447 = 0.999862, below the audio's 0.999878.
      {"REPLAYGAIN_TRACK_PEAK", "0.250000", Kind::kSet, "0.999878"},
      // A true peak above the samples: 0.26 x 3.999447 = 1.039856.
      {"REPLAYGAIN_TRACK_PEAK", "0.260000", Kind::kSet, "1.039856"},
      {"REPLAYGAIN_TRACK_PEAK", "1", Kind::kSet, "3.999447"},
      // The album's peaks by the same rule: 0.3 x 3.999447 = 1.199834, 1.1 x 3.999447 = 4.399392,
      // 0.2 x 3.999447 = 0.799889 (below the audio's).
      {"REPLAYGAIN_ALBUM_PEAK", "0.300000", Kind::kSet, "1.199834"},
      {"REPLAYGAIN_ALBUM_PEAK", "1.100000", Kind::kSet, "4.399392"},
      {"REPLAYGAIN_ALBUM_PEAK", "1.1", Kind::kSet, "4.399392"},
      {"REPLAYGAIN_ALBUM_PEAK", "0.2", Kind::kSet, "0.999878"},
      // No number: the field goes rather than stay wrong.
      {"REPLAYGAIN_TRACK_GAIN", "", Kind::kRemove, ""},
      {"REPLAYGAIN_TRACK_GAIN", "loud", Kind::kRemove, ""},
      {"REPLAYGAIN_TRACK_GAIN", "+", Kind::kRemove, ""},
      {"REPLAYGAIN_TRACK_GAIN", "1e3 dB", Kind::kRemove, ""},
      {"REPLAYGAIN_TRACK_PEAK", "nan", Kind::kRemove, ""},
      {"REPLAYGAIN_ALBUM_PEAK", "-", Kind::kRemove, ""},
      // What a gain does not change stays; so does every other field.
      {"REPLAYGAIN_REFERENCE_LOUDNESS", "-18.00 LUFS", Kind::kKeep, ""},
      {"REPLAYGAIN_TRACK_RANGE", "5.00 dB", Kind::kKeep, ""},
      {"REPLAYGAIN_TRACK_GAINS", "+3.00 dB", Kind::kKeep, ""},
      {"R128_TRACK_GAIN", "256", Kind::kKeep, ""},
      {"TITLE", "+3.00 dB", Kind::kKeep, ""},
  };
  for (const ChangeCase& c : cases) {
    // Names repeat from row to row, so the trace carries the value too, in quotes to make blanks
    // and empty values visible.
    SCOPED_TRACE(c.name + " = \"" + c.value + "\"");
    const FieldChange got = ReplayGainChange(c.name, c.value, change);
    EXPECT_EQ(got.kind, c.kind);
    // The answer's text has a meaning for kSet alone, so the other kinds are checked by kind and
    // nothing more.
    if (c.kind == Kind::kSet) {
      EXPECT_EQ(got.value, c.expected);
    }
  }
}

TEST(ReplayGainChange, ANegativeGainRaisesTheStoredGains) {
  // Taking away a negative gain adds to the stored one: -2.00 - (-3.50) = +1.50. The result
  // crosses zero, so its sign has to be written as a plus.
  const FieldChange got = ReplayGainChange("REPLAYGAIN_TRACK_GAIN", "-2.00 dB", {-3.5, 0.5});
  EXPECT_EQ(got.value, "+1.50 dB");
}

// A gain of -6.02 dB, 10^(-6.02 / 20) = 0.500035 times, lowers a stored true peak with the audio:
// 0.95 x 0.500035 = 0.475033, above the scaled audio's 0.45; 0.8 x 0.500035 = 0.400028, below.
TEST(ReplayGainChange, ANegativeGainLowersTheStoredPeaks) {
  // The two rows take one branch each of the larger-of-two rule: the first keeps the scaled stored
  // peak, the second falls back to the audio's own peak, padded to six decimals.
  EXPECT_EQ(ReplayGainChange("REPLAYGAIN_TRACK_PEAK", "0.950000", {-6.02, 0.45}).value, "0.475033");
  EXPECT_EQ(ReplayGainChange("REPLAYGAIN_ALBUM_PEAK", "0.8", {-6.02, 0.45}).value, "0.450000");
}

// Integer formats use low, high and gain, float formats use floatPeak and floatGain, and a row
// sets the unused ones to zero. The integer gain is fixed point with 8192 standing for 1.0, so
// 16383 is just under a doubling.
struct PeakCase {
  const char* name;
  SampleFormat format;
  int64_t low;
  int64_t high;
  int64_t gain;
  double floatPeak;
  double floatGain;
  double expected;
};

// Both extremes matter for integers, since either side may be the larger once scaled and rounded
// down. The result is a magnitude divided by 2 to the power of bits - 1, so a full negative sample
// gives 1.0.
TEST(PeakAfterGain, TheScaledExtremesOnReplayGainsFullScale) {
  constexpr SampleFormat kU8{SampleKind::kUnsignedInt, 1, 1};
  constexpr SampleFormat kS24{SampleKind::kSignedInt, 3, 2};
  constexpr SampleFormat kS32{SampleKind::kSignedInt, 4, 2};
  constexpr SampleFormat kF32{SampleKind::kFloat, 4, 2};
  constexpr SampleFormat kF64{SampleKind::kFloat, 8, 2};
  // The 8-bit row, traced: the gain is 14 + 1000 / 8192 = 14.122, so -8 becomes -112.98 and rounds
  // down to -113, while 7 becomes 98.85 and rounds down to 98. The low side wins with 113 / 128.
  // Silence stays at zero even under a gain of 32768 times.
  const PeakCase cases[] = {
      // 16 bits: 8191 * 32764 / 8192 = 32760.0005, rounded down; -8192 * 32764 / 8192 = -32764.
      {"16-bit, the low side larger", kCdFormat, -8192, 8191, 32764, 0, 0, 32764.0 / 32768},
      {"16-bit, the high side larger", kCdFormat, -100, 8191, 32764, 0, 0, 32760.0 / 32768},
      // Rounding down makes a negative sample larger in magnitude: -3 * 12288 / 8192 = -4.5 -> -5.
      {"rounded toward minus infinity", kCdFormat, -3, 3, 12288, 0, 0, 5.0 / 32768},
      {"8-bit", kU8, -8, 7, 14 * 8192 + 1000, 0, 0, 113.0 / 128},
      {"24-bit", kS24, -4194304, 4194303, 16383, 0, 0, 8388096.0 / 8388608},
      {"32-bit", kS32, -1073741824, 1073741823, 16383, 0, 0, 2147352576.0 / 2147483648.0},
      {"silence", kCdFormat, 0, 0, 1 << 28, 0, 0, 0.0},
      // Floats: the product rounded to the file's float size.
      {"float 32", kF32, 0, 0, 0, 0.1, 3.0, static_cast<double>(0.3f)},
      {"float 64", kF64, 0, 0, 0, 0.1, 3.0, 0.1 * 3.0},
  };
  for (const PeakCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared exactly, with no tolerance. The integer results are whole numbers over a power of
    // two, which a double holds without error, and the float rows expect the very rounding under
    // test: 0.3f widened to double differs from 0.1 * 3.0.
    EXPECT_EQ(PeakAfterGain(c.format, c.low, c.high, c.gain, c.floatPeak, c.floatGain), c.expected);
  }
}

// A LIST/INFO payload of the entries given (id and text), each with its terminating zero and
// its pad byte.
Bytes InfoList(const std::vector<std::pair<std::string, std::string>>& entries,
               const char* type = "INFO") {
  // The list type comes first and is not an entry; passing a type other than INFO builds a list
  // that the editor must leave alone. Each id must have four characters, as nothing here pads or
  // cuts it.
  Bytes list = Text(type);
  for (const auto& [id, text] : entries) {
    list.insert(list.end(), id.begin(), id.end());
    // The size counts the text and its terminating zero but not the pad byte: "Song" gives 5 and
    // takes up 6 bytes.
    Put32(list, static_cast<uint32_t>(text.size() + 1));
    list.insert(list.end(), text.begin(), text.end());
    list.push_back(0);
    if ((text.size() + 1) % 2 != 0) list.push_back(0);
  }
  return list;
}

// A stand-alone rule for the editors, apart from the ReplayGain rules, with one name for each
// outcome. Doubling the value shows exactly which characters the editor passed in: an added blank
// would appear twice in the result.
FieldChange DoubledOrDropped(std::string_view name, std::string_view value) {
  if (name == "DROP") return FieldChange::Remove();
  if (name == "GAIN") return FieldChange::Set(std::string(value) + std::string(value));
  return FieldChange::Keep();
}

TEST(InfoFields, NamedLinesAreEditedInTheirEntries) {
  // Before and after are whole payloads, so a wrong size, a missing pad byte or a change to a
  // neighbouring entry fails the comparison too.
  struct InfoCase {
    const char* name;
    Bytes before;
    Bytes after;
    FieldEdits edits;
  };
  // The pad byte can come or go with an edit. In the CR LF row the text grows from 20 to 21
  // characters, so the size goes from 21 to 22 and the pad byte disappears; in the row that keeps
  // "kept" the size falls from 12 to 5 and one appears. That CR LF row also shows that the blank
  // after the colon is no part of the value, as it is not doubled.
  const InfoCase cases[] = {
      {"a value doubled: the entry grows, its size and pad byte follow",
       InfoList({{"INAM", "Song"}, {"ICMT", "GAIN=+3"}, {"IART", "Me"}}),
       InfoList({{"INAM", "Song"}, {"ICMT", "GAIN=+3+3"}, {"IART", "Me"}}),
       {.set = 1}},
      {"blanks and a colon, lines with CR LF, the rest of the text kept",
       InfoList({{"ICMT", "live\r\n GAIN : 1\r\nend"}}),
       InfoList({{"ICMT", "live\r\n GAIN : 11\r\nend"}}),
       {.set = 1}},
      {"a field removed with its line",
       InfoList({{"ICMT", "DROP=1\nkept"}}),
       InfoList({{"ICMT", "kept"}}),
       {.removed = 1}},
      {"an entry left without text goes",
       InfoList({{"INAM", "Song"}, {"ICMT", "DROP=1"}}),
       InfoList({{"INAM", "Song"}}),
       {.removed = 1}},
      {"text that holds no field",
       InfoList({{"ICMT", "GAIN is +3"}}),
       InfoList({{"ICMT", "GAIN is +3"}}),
       {}},
      {"another type of list",
       InfoList({{"labl", "GAIN=1"}}, "adtl"),
       InfoList({{"labl", "GAIN=1"}}, "adtl"),
       {}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The editor works in place and the cases are const, so each row edits its own copy.
    Bytes list = c.before;
    EXPECT_EQ(EditInfoFields(list, DoubledOrDropped), c.edits);
    EXPECT_EQ(list, c.after);
  }
}

TEST(InfoFields, AListWhoseEntriesDoNotAddUpIsLeftAsItIs) {
  Bytes list = InfoList({{"ICMT", "GAIN=1"}});
  // Index 8 is the low byte of the first entry's size, behind 4 bytes of list type and 4 of id. It
  // held 7, for "GAIN=1" and its zero, and only 8 bytes follow the size field.
  list[8] = 200;  // the entry's size runs past the list
  // Copied after the size is spoilt, so the comparison below is with the list the editor was
  // really given.
  const Bytes before = list;
  EXPECT_FALSE(EditInfoFields(list, DoubledOrDropped).Any());
  EXPECT_EQ(list, before);
}

TEST(IxmlFields, TextElementsAreEditedBetweenTheirTags) {
  struct IxmlCase {
    const char* name;
    std::string before;
    std::string after;
    FieldEdits edits;
  };
  // Unlike the list lines, a value here includes its blanks: " 2 " doubles to " 2  2 ". In the row
  // with GAIN inside GAIN the outer element is passed over for the element it holds, but the
  // search goes on inside it and the inner 3 becomes 33. Where the closing tag is missing or has
  // another name, neither text nor counts change.
  const IxmlCase cases[] = {
      {"a value doubled",
       "<BWFXML><GAIN>+3</GAIN><TAKE>1</TAKE></BWFXML>",
       "<BWFXML><GAIN>+3+3</GAIN><TAKE>1</TAKE></BWFXML>",
       {.set = 1}},
      {"nested in another element",
       "<BWFXML>\n <USER>\n  <GAIN> 2 </GAIN>\n </USER>\n</BWFXML>\n",
       "<BWFXML>\n <USER>\n  <GAIN> 2  2 </GAIN>\n </USER>\n</BWFXML>\n",
       {.set = 1}},
      {"an element removed with its tags",
       "<A><DROP>1</DROP><B>2</B></A>",
       "<A><B>2</B></A>",
       {.removed = 1}},
      {"an element with attributes is no field",
       "<GAIN unit=\"dB\">3</GAIN>",
       "<GAIN unit=\"dB\">3</GAIN>",
       {}},
      {"an element with elements inside is no field",
       "<GAIN><GAIN>3</GAIN></GAIN>",
       "<GAIN><GAIN>33</GAIN></GAIN>",
       {.set = 1}},
      {"a close tag of another name", "<GAIN>3</GAINS>", "<GAIN>3</GAINS>", {}},
      {"no close tag", "<GAIN>3", "<GAIN>3", {}},
  };
  for (const IxmlCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes ixml = Text(c.before);
    EXPECT_EQ(EditIxmlFields(ixml, DoubledOrDropped), c.edits);
    EXPECT_EQ(std::string(ixml.begin(), ixml.end()), c.after);
  }
}

// Exactly four characters are copied without a terminating zero, so the id must have at least
// four; the blank in "id3 " is part of it.
MetadataChunk Chunk(const char* id, Bytes payload) {
  MetadataChunk chunk;
  std::memcpy(chunk.id.data(), id, 4);
  chunk.payload = std::move(payload);
  return chunk;
}

// An ID3v2.4 tag of one TXXX frame (ISO-8859-1) and no padding.
Bytes Id3WithUserText(const std::string& description, const std::string& value) {
  // The leading zero is the encoding byte for ISO-8859-1; in that encoding a single zero byte
  // parts the description from the value.
  Bytes content = {0};
  content.insert(content.end(), description.begin(), description.end());
  content.push_back(0);
  content.insert(content.end(), value.begin(), value.end());
  const auto frameSize = static_cast<unsigned char>(content.size());
  // The tag size leaves out the tag's own 10 bytes but counts the frame's 10-byte header. A
  // 21-letter name and an 8-character value make a content of 1 + 21 + 1 + 8 = 31 bytes and a tag
  // size of 41. ID3v2.4 sizes use seven bits per byte, so the one byte used here holds up to 127,
  // which limits the content to 117.
  Bytes tag = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, static_cast<unsigned char>(10 + frameSize)};
  tag.insert(tag.end(), {'T', 'X', 'X', 'X', 0, 0, 0, frameSize, 0, 0});
  tag.insert(tag.end(), content.begin(), content.end());
  return tag;
}

TEST(RewriteReplayGain, TheTagsOfEachKindAreRewrittenAndOtherChunksLeftAlone) {
  // Both spellings of the ID3 chunk id are covered. The last two chunks hold text that would match
  // as a field but sit in places that are not edited: a bext chunk and a list of type adtl.
  std::vector<MetadataChunk> chunks = {
      Chunk("id3 ", Id3WithUserText("REPLAYGAIN_TRACK_GAIN", "+3.00 dB")),
      Chunk("ID3 ", Id3WithUserText("REPLAYGAIN_TRACK_PEAK", "0.250000")),
      Chunk("LIST", InfoList({{"ICMT", "REPLAYGAIN_ALBUM_GAIN=+1.00 dB"}})),
      Chunk("iXML", Text("<BWFXML><REPLAYGAIN_ALBUM_PEAK>x</REPLAYGAIN_ALBUM_PEAK></BWFXML>")),
      Chunk("bext", Text("REPLAYGAIN_TRACK_GAIN=+3.00 dB")),
      Chunk("LIST", InfoList({{"labl", "REPLAYGAIN_TRACK_GAIN=+3.00 dB"}}, "adtl")),
  };
  // Starting from a copy means the bext and adtl chunks, which are not replaced below, are
  // expected back byte for byte.
  std::vector<MetadataChunk> expected = chunks;
  expected[0].payload = Id3WithUserText("REPLAYGAIN_TRACK_GAIN", "-3.00 dB");
  // 0.25 x 10^(6 / 20) = 0.498816, below the audio's 0.5.
  expected[1].payload = Id3WithUserText("REPLAYGAIN_TRACK_PEAK", "0.500000");
  expected[2].payload = InfoList({{"ICMT", "REPLAYGAIN_ALBUM_GAIN=-5.00 dB"}});
  // The stored peak "x" is no number, so its element goes with its tags; the chunk itself stays,
  // even with no field left in it.
  expected[3].payload = Text("<BWFXML></BWFXML>");
  const FieldEdits edits = RewriteReplayGain(chunks, {6.0, 0.5});
  // The counts are summed over all chunks: two ID3 frames and one list line set, one iXML element
  // removed.
  EXPECT_EQ(edits, (FieldEdits{.set = 3, .removed = 1}));
  EXPECT_EQ(chunks, expected);
}

// An ID3v2.4 tag of TXXX frames (ISO-8859-1) and `padding` zero bytes after them, built by
// hand from the frame layout of ID3v2.4 (sizes of one byte here).
Bytes Id3WithUserTexts(const std::vector<std::pair<std::string, std::string>>& fields,
                       size_t padding = 0, unsigned char version = 4) {
  Bytes frames;
  for (const auto& [name, value] : fields) {
    Bytes content = {0};
    content.insert(content.end(), name.begin(), name.end());
    content.push_back(0);
    content.insert(content.end(), value.begin(), value.end());
    // The size is written as one byte, so a content must stay below 128 bytes; up to there the
    // seven-bit sizes of ID3v2.4 and the plain ones of ID3v2.3 read the same, and one layout
    // serves both versions.
    const Bytes header = {'T', 'X', 'X', 'X', 0, 0, 0, static_cast<unsigned char>(content.size()),
                          0,   0};
    frames.insert(frames.end(), header.begin(), header.end());
    frames.insert(frames.end(), content.begin(), content.end());
  }
  // Padding is added before the size is taken, because the tag size includes it.
  frames.resize(frames.size() + padding, 0);
  // The last two bytes hold the size as seven-bit digits, enough for 16383. Frames of 24 and 41
  // bytes with 64 of padding make 129, written as 1 and 1: 1 * 128 + 1.
  Bytes tag = {'I',
               'D',
               '3',
               version,
               0,
               0,
               0,
               0,
               static_cast<unsigned char>(frames.size() >> 7),
               static_cast<unsigned char>(frames.size() & 0x7F)};
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tag;
}

// More decimals than the tags carry, so the tests see the rounding: -2.004 is written as "-2.00"
// and 0.5301214 as "0.530121". With album not set, the two track fields alone are written.
const ReplayGainValues kTrack{.trackGainDb = -2.004, .trackPeak = 0.5301214};
const ReplayGainValues kAlbum{.trackGainDb = -2.004,
                              .trackPeak = 0.5301214,
                              .album = true,
                              .albumGainDb = 3.5,
                              .albumPeak = 0.75};

TEST(WriteReplayGainTags, AFileWithoutAnId3ChunkGetsOneAfterItsChunks) {
  std::vector<MetadataChunk> chunks = {Chunk("LIST", InfoList({{"INAM", "Song"}}))};
  const TagWrite write = WriteReplayGainTags(chunks, kAlbum);
  EXPECT_TRUE(write.chunkAdded);
  EXPECT_FALSE(write.unwritable);
  EXPECT_EQ(write.edits, (FieldEdits{.set = 4}));
  // An assertion that ends the test, since the next line reads chunks[1], which would not exist if
  // no chunk had been added.
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1], Chunk("id3 ", Id3WithUserTexts({{"REPLAYGAIN_TRACK_GAIN", "-2.00 dB"},
                                                       {"REPLAYGAIN_TRACK_PEAK", "0.530121"},
                                                       {"REPLAYGAIN_ALBUM_GAIN", "+3.50 dB"},
                                                       {"REPLAYGAIN_ALBUM_PEAK", "0.750000"}})));
}

// The whole payload is compared, so the order of the frames, the spelling of names already there,
// the padding left and the version byte are all pinned down.
TEST(WriteReplayGainTags, FieldsTheTagHoldsGetTheValueAndTheOthersAreAdded) {
  struct Case {
    const char* name;
    Bytes before;
    Bytes after;
    int32_t set;
  };
  // The count takes in fields changed and fields added alike, so the first row gives 2. Its new
  // frame uses up padding and the tag size stays 129. The tolerance is bracketed from both sides:
  // a gain 0.014 dB away from -2.004 stays and one 0.024 away is rewritten; a peak about 0.0004
  // off stays and one about 0.0006 off is rewritten.
  const Case cases[] = {
      {"a stale gain set, the peak added in the padding, another frame kept",
       Id3WithUserTexts({{"ARTIST_NOTE", "x"}, {"replaygain_track_gain", "+1.00 dB"}}, 64),
       Id3WithUserTexts({{"ARTIST_NOTE", "x"},
                         {"replaygain_track_gain", "-2.00 dB"},
                         {"REPLAYGAIN_TRACK_PEAK", "0.530121"}},
                        64 - 41),  // a frame of 10 + 1 + 21 + 1 + 8 bytes
       2},
      {"values within the tolerance stay as they stand",
       Id3WithUserTexts(
           {{"REPLAYGAIN_TRACK_GAIN", "-1.99 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.530500"}}),
       Id3WithUserTexts(
           {{"REPLAYGAIN_TRACK_GAIN", "-1.99 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.530500"}}),
       0},
      {"just past the tolerance, rewritten",
       Id3WithUserTexts(
           {{"REPLAYGAIN_TRACK_GAIN", "-1.98 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.530700"}}),
       Id3WithUserTexts(
           {{"REPLAYGAIN_TRACK_GAIN", "-2.00 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.530121"}}),
       2},
      {"an ID3v2.3 tag grows without padding",
       Id3WithUserTexts({{"REPLAYGAIN_TRACK_GAIN", "+1.00 dB"}}, 0, 3),
       Id3WithUserTexts(
           {{"REPLAYGAIN_TRACK_GAIN", "-2.00 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.530121"}}, 0, 3),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MetadataChunk> chunks = {Chunk("id3 ", c.before)};
    const TagWrite write = WriteReplayGainTags(chunks, kTrack);
    EXPECT_FALSE(write.chunkAdded);
    EXPECT_EQ(write.edits.set, c.set);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].payload, c.after);
  }
}

TEST(WriteReplayGainTags, ATagOfAKindNotEditedIsLeftAsItIs) {
  // The same bytes as the ID3v2.3 row of the test before, but for the version byte, so the version
  // alone decides that this tag is not edited.
  Bytes v22 = Id3WithUserTexts({{"REPLAYGAIN_TRACK_GAIN", "+1.00 dB"}}, 0, 2);
  std::vector<MetadataChunk> chunks = {Chunk("id3 ", v22)};
  const TagWrite write = WriteReplayGainTags(chunks, kTrack);
  // The caller learns of the refusal through this flag. No second ID3 chunk may be added beside
  // the old tag either, which the checks of chunkAdded and of the chunk count cover.
  EXPECT_TRUE(write.unwritable);
  EXPECT_FALSE(write.chunkAdded);
  EXPECT_EQ(chunks[0].payload, v22);
  EXPECT_EQ(chunks.size(), 1u);
}

}  // namespace
}  // namespace quorvel
