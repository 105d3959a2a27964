// SPDX-License-Identifier: MIT
#include "engine/marker_positions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

// Appends the value low byte first by shifting, so the payload is little-endian whatever the
// host's byte order: 22676 (0x5894) becomes 94 58 00 00.
void Put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}
void Put16(Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<unsigned char>(value));
  bytes.push_back(static_cast<unsigned char>(value >> 8));
}
// Appends the characters without a terminator or padding. A caller writing a four-character chunk
// id must pass four characters, or the fields after it shift.
void PutText(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}
// The bounds-checked at() makes a payload that is too short throw instead of being read past its
// end. The bytes are widened to uint32_t before the shifts, so a top byte of 0x80 or more does not
// land in the sign bit of an int.
uint32_t Get32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes.at(at)} | uint32_t{bytes.at(at + 1)} << 8 |
         uint32_t{bytes.at(at + 2)} << 16 | uint32_t{bytes.at(at + 3)} << 24;
}
uint16_t Get16(const Bytes& bytes, size_t at) {
  return static_cast<uint16_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
// Copies four characters and leaves the terminator behind, so a shorter name has to be padded with
// a space, as in "cue ".
ChunkId Id(const char* text) {
  ChunkId id;
  std::memcpy(id.data(), text, 4);
  return id;
}

struct CuePoint {
  uint32_t id;
  uint32_t position;
  const char* chunk;  // "data", or another chunk the offset counts in
  uint32_t offset;
  bool operator==(const CuePoint&) const = default;
};

// Lays out a cue chunk's payload: a 4-byte count, then 24 bytes a point. Within a point the id is
// at 0, the position at 4, the chunk id at 8, two zero fields at 12 and 16, and the offset at 20.
Bytes CuePayload(const std::vector<CuePoint>& points) {
  Bytes bytes;
  Put32(bytes, static_cast<uint32_t>(points.size()));
  for (const CuePoint& point : points) {
    Put32(bytes, point.id);
    Put32(bytes, point.position);
    PutText(bytes, point.chunk);
    Put32(bytes, 0);
    Put32(bytes, 0);
    Put32(bytes, point.offset);
  }
  return bytes;
}

// The points as the payload holds them, read field by field.
std::vector<CuePoint> CuePointsOf(const Bytes& cue) {
  std::vector<CuePoint> points;
  for (uint32_t i = 0; i < Get32(cue, 0); ++i) {
    // The count takes the first four bytes, so point 0 starts at 4 and point 1 at 28.
    const size_t at = 4 + 24 * i;
    const std::string chunk(cue.begin() + at + 8, cue.begin() + at + 12);
    // Any chunk id but "data" is read back as "other", so expectations write "other" for a point
    // that was built with "slnt".
    points.push_back({Get32(cue, at), Get32(cue, at + 4), chunk == "data" ? "data" : "other",
                      Get32(cue, at + 20)});
  }
  // The size must match the count exactly. A payload with slack behind its points fails here, and
  // a test of such a payload has to read the fields itself.
  EXPECT_EQ(cue.size(), 4 + 24 * points.size());
  return points;
}

// Both ends are frames of the loop: start 100 with end 199 is 100 frames long. Markers, by
// contrast, hold the frame after the last one.
struct Loop {
  uint32_t id;
  uint32_t start;
  uint32_t end;
  bool operator==(const Loop&) const = default;
};

// Lays out a smpl chunk's payload: seven header fields, the loop count at byte 28, the size of the
// sampler data at 32, then 24 bytes a loop from byte 36, and the sampler data last.
Bytes SmplPayload(const std::vector<Loop>& loops, const Bytes& samplerData = {}) {
  Bytes bytes;
  for (uint32_t field : {0u, 0u, 22676u, 60u, 0u, 0u, 0u}) Put32(bytes, field);
  Put32(bytes, static_cast<uint32_t>(loops.size()));
  Put32(bytes, static_cast<uint32_t>(samplerData.size()));
  for (const Loop& loop : loops) {
    Put32(bytes, loop.id);
    Put32(bytes, 0);
    Put32(bytes, loop.start);
    Put32(bytes, loop.end);
    Put32(bytes, 0);
    Put32(bytes, 0);
  }
  bytes.insert(bytes.end(), samplerData.begin(), samplerData.end());
  return bytes;
}

std::vector<Loop> LoopsOf(const Bytes& smpl) {
  std::vector<Loop> loops;
  for (uint32_t i = 0; i < Get32(smpl, 28); ++i) {
    const size_t at = 36 + 24 * i;
    // Skips the field at 4, between the loop's id and its start; the end follows the start at 12.
    loops.push_back({Get32(smpl, at), Get32(smpl, at + 8), Get32(smpl, at + 12)});
  }
  // Catches a loop count that was lowered without taking the loop's 24 bytes out, and sampler data
  // lost or doubled when the loops before it were removed.
  EXPECT_EQ(smpl.size(), 36 + 24 * loops.size() + Get32(smpl, 32));
  return loops;
}

// An entry of an associated-data list: "labl"/"note" with a text, "ltxt" with a length.
struct Label {
  const char* kind;
  uint32_t id;
  std::string text;
  // Has a meaning for "ltxt" entries alone; the default lets the text entries leave it out.
  uint32_t length = 0;
  bool operator==(const Label&) const = default;
};

// Builds the list as "adtl" followed by entries of a kind, a size and a body. The body starts with
// the id of the cue point or loop the entry belongs to and ends with a zero byte after the text.
Bytes AdtlPayload(const std::vector<Label>& labels) {
  Bytes bytes;
  PutText(bytes, "adtl");
  for (const Label& label : labels) {
    Bytes entry;
    Put32(entry, label.id);
    if (std::string(label.kind) == "ltxt") {
      Put32(entry, label.length);
      PutText(entry, "rgn ");
      // Four 16-bit zeros bring the fixed part of an "ltxt" body to 20 bytes: id, length, "rgn "
      // and these 8. LabelsOf counts on that figure to find the text.
      for (int i = 0; i < 4; ++i) Put16(entry, 0);
    }
    PutText(entry, label.text);
    entry.push_back(0);
    PutText(bytes, label.kind);
    Put32(bytes, static_cast<uint32_t>(entry.size()));
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    // Entries start at even offsets, and the pad byte is not part of the stored size. An "ltxt"
    // without text has a body of 21 bytes and takes 22; "labl" with "intro" has 10 and needs no
    // pad.
    if (entry.size() % 2 != 0) bytes.push_back(0);
  }
  return bytes;
}

// The list read back by a walk of its own.
std::vector<Label> LabelsOf(const Bytes& adtl) {
  // A label keeps a pointer to its kind, so it is pointed at one of these literals rather than
  // into the local string read from the payload, which is gone after each turn of the loop.
  static const char* kKinds[] = {"labl", "note", "ltxt"};
  std::vector<Label> labels;
  EXPECT_EQ(std::string(adtl.begin(), adtl.begin() + 4), "adtl");
  size_t at = 4;
  // Goes on while a whole 8-byte entry header still fits; the check after the loop then fails if
  // stray bytes are left or the last entry runs past the end.
  while (at + 8 <= adtl.size()) {
    const std::string kind(adtl.begin() + at, adtl.begin() + at + 4);
    const uint32_t size = Get32(adtl, at + 4);
    // A kind that matches none of the known ones stays "?", so an entry whose header was damaged
    // shows up in the comparison.
    Label label{"?", Get32(adtl, at + 8), ""};
    for (const char* known : kKinds) {
      if (kind == known) label.kind = known;
    }
    // The text follows the id in "labl" and "note", and the 20 fixed bytes in "ltxt". It ends one
    // byte before the body does, at the terminator.
    const size_t textAt = at + 8 + (kind == "ltxt" ? 20 : 4);
    if (kind == "ltxt") label.length = Get32(adtl, at + 12);
    label.text.assign(adtl.begin() + textAt, adtl.begin() + at + 8 + size - 1);
    labels.push_back(label);
    // Steps over the header, the body and the pad byte of an odd body: a size of 21 moves on by 8
    // + 21 + 1 = 30.
    at += 8 + size + size % 2;
  }
  EXPECT_EQ(at, adtl.size());
  return labels;
}

// Lays out a bext payload with the time reference at 338 (low word) and 342 (high word), the
// version at 346, five 16-bit loudness fields from 412 to 421, and text from 602. The areas around
// the tested fields are mostly filled with bytes other than zero, so that a stray write there is
// noticed.
Bytes BextPayload(uint64_t timeReference, uint16_t version) {
  Bytes bytes(338, ' ');
  Put32(bytes, static_cast<uint32_t>(timeReference));
  Put32(bytes, static_cast<uint32_t>(timeReference >> 32));
  Put16(bytes, version);
  bytes.resize(412, 0x55);  // the UMID
  for (uint16_t loudness : {0xFF9Cu, 40u, 0xFFF6u, 0xFFE0u, 0xFFE5u}) Put16(bytes, loudness);
  bytes.resize(602, 0);
  PutText(bytes, "A=PCM,F=48000,W=24,M=stereo\r\n");
  return bytes;
}

uint64_t TimeReferenceOf(const Bytes& bext) {
  return uint64_t{Get32(bext, 338)} | uint64_t{Get32(bext, 342)} << 32;
}

// ---- Cue points ----

TEST(MarkerPositions, MovedPositionIsClampedToTheEditedAudio) {
  // The result is position minus cut, held between 0 and the frame count, with the count itself
  // allowed: 500 in 500 frames stays 500, while 900 becomes 500. The case with 2^33 frames needs
  // the count kept in 64 bits; cut down to 32 it would be 0 and clamp the position to 0.
  const struct {
    uint32_t position;
    int64_t cut;
    int64_t frames;
    uint32_t expected;
  } cases[] = {
      {100000, 66101, 500000, 33899},
      {66101, 66101, 10, 0},
      {1000, 66101, 10, 0},
      {900, 0, 500, 500},
      {500, 0, 500, 500},
      {0xFFFFFFFF, 1, int64_t{1} << 33, 0xFFFFFFFE},
      {7, 0, 0, 0},
      {10, 3, 100, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MovedPosition(c.position, {c.cut, c.frames, false}), c.expected)
        << c.position << " - " << c.cut << " in " << c.frames;
  }
}

// With the cut at 66101, point 1 goes to 100000 - 66101 = 33899. Point 4 moves to 133899 but keeps
// its offset of 40, which counts within another chunk and not within the audio that was cut.
TEST(MarkerPositions, CuePointsMoveWithTheAudioAndOnlyDataOffsetsFollow) {
  Bytes cue = CuePayload({{1, 100000, "data", 100000},
                          {2, 1000, "data", 1000},      // inside the removed start
                          {3, 600000, "data", 600000},  // inside the removed end
                          {4, 200000, "slnt", 40},      // an offset inside another chunk
                          {5, 66101, "data", 66101}});  // exactly at the cut
  MarkerMoves moves;
  MoveCuePoints(cue, {66101, 500000, false}, {}, moves);
  EXPECT_EQ(CuePointsOf(cue), (std::vector<CuePoint>{{1, 33899, "data", 33899},
                                                     {2, 0, "data", 0},
                                                     {3, 500000, "data", 500000},
                                                     {4, 133899, "other", 40},
                                                     {5, 0, "data", 0}}));
  // 2 and 3 lay where the cut is: they go to its ends.
  EXPECT_EQ(moves.cuePointsMoved, 3);
  // Point 5 lies exactly at the cut and reaches 0 without being clamped, so it counts as moved
  // along with 1 and 4. Point 3 would be at 533899, past the 500000 frames left.
  EXPECT_EQ(moves.cuePointsClamped, 2);
  EXPECT_TRUE(moves.clampedToStart && moves.clampedToEnd);
  EXPECT_EQ(moves.cuePointsRemoved, 0);
}

// The cut is 0 here, so the other points keep their positions and the removal shows by itself.
TEST(MarkerPositions, CuePointsOfRemovedRegionsGoAndTheCountFollows) {
  Bytes cue = CuePayload({{1, 10, "data", 10}, {2, 20, "data", 20}, {3, 30, "data", 30}});
  cue.insert(cue.end(), {9, 9});  // slack after the points stays behind them
  MarkerMoves moves;
  MoveCuePoints(cue, {0, 100, false}, {2}, moves);
  EXPECT_EQ(Get32(cue, 0), 2u);
  // The count, two points and the two bytes of slack: 54 bytes.
  EXPECT_EQ(cue.size(), 4 + 2 * 24 + 2u);
  EXPECT_EQ(Get32(cue, 4), 1u);
  // Byte 28 is where the second point starts; point 3 has closed the gap that point 2 left.
  EXPECT_EQ(Get32(cue, 28), 3u);
  EXPECT_EQ(moves.cuePointsMoved, 0);
  EXPECT_EQ(moves.cuePointsRemoved, 1);
}

// Two ways to be malformed: too short to hold even the count, and a count that promises more
// points than there are bytes for. Neither may be changed in part, nor add to the counters.
TEST(MarkerPositions, AMalformedCueChunkStaysAsItIs) {
  for (Bytes cue : {Bytes{1, 0}, CuePayload({{1, 10, "data", 10}})}) {
    if (cue.size() > 4) cue[0] = 2;  // says two points, holds one
    const Bytes before = cue;
    MarkerMoves moves;
    MoveCuePoints(cue, {5, 100, false}, {}, moves);
    EXPECT_EQ(cue, before);
    EXPECT_FALSE(moves.Any());
  }
}

// ---- Loops ----

TEST(MarkerPositions, LoopsMoveAndThoseWithNothingLeftAreRemoved) {
  // Frames 1000 to 5999 of the source are kept. Loop 2 (900 to 1100) becomes 0 to 100, and loop 5
  // (5000 to 9000) becomes 4000 to 4999, since a loop's end is its last frame and may not equal
  // the frame count.
  const Bytes samplerData = {1, 2, 3};
  Bytes smpl = SmplPayload({{1, 100, 199},   // inside the removed start: gone
                            {2, 900, 1100},  // starts in the cut: clipped to 0
                            {3, 2000, 2999},
                            {4, 9000, 9999},   // after the kept audio: gone
                            {5, 5000, 9000}},  // runs past it: clipped to the last frame
                           samplerData);
  MarkerMoves moves;
  // The ids returned are those of the removed loops, not of the clipped ones.
  const std::set<uint32_t> removed = MoveLoops(smpl, {1000, 5000, false}, moves);
  EXPECT_EQ(removed, (std::set<uint32_t>{1, 4}));
  EXPECT_EQ(LoopsOf(smpl), (std::vector<Loop>{{2, 0, 100}, {3, 1000, 1999}, {5, 4000, 4999}}));
  // The sampler data has to slide down behind the three loops that are left, byte for byte.
  EXPECT_EQ(Bytes(smpl.end() - 3, smpl.end()), samplerData);
  EXPECT_EQ(moves.loopsMoved, 1);
  EXPECT_EQ(moves.loopsClamped, 2);  // 2 at its start, 5 at its end
  EXPECT_TRUE(moves.clampedToStart && moves.clampedToEnd);
  EXPECT_EQ(moves.loopsRemoved, 2);
}

// The second loop ends at 4999, the last of 5000 frames, and must not count as clamped.
TEST(MarkerPositions, LoopsStayWhenNothingMoves) {
  Bytes smpl = SmplPayload({{1, 0, 99}, {2, 100, 4999}});
  const Bytes before = smpl;
  MarkerMoves moves;
  EXPECT_TRUE(MoveLoops(smpl, {0, 5000, false}, moves).empty());
  EXPECT_EQ(smpl, before);
  EXPECT_FALSE(moves.Any());
  // Audio cut to nothing takes every loop.
  EXPECT_EQ(MoveLoops(smpl, {0, 0, false}, moves), (std::set<uint32_t>{1, 2}));
  EXPECT_TRUE(LoopsOf(smpl).empty());
}

// ---- Regions and labels ----

TEST(MarkerPositions, RegionsAreClippedAndEmptyOnesGoWithTheirLabelsAndStarts) {
  // A region is a cue point with the "ltxt" length of the same id. Source frames 1000 to 4999 are
  // kept: region 1 (500 to 900) has nothing left, region 2 (900 to 1200) keeps 200 frames from 0,
  // and region 4 (4500 to 6500) keeps 500 from 3500. Point 5 has no length, so it is a plain
  // marker and is clamped rather than removed.
  std::vector<MetadataChunk> chunks = {
      {Id("cue "), CuePayload({{1, 500, "data", 500},       // region inside the cut start
                               {2, 900, "data", 900},       // region over the cut: clipped
                               {3, 3000, "data", 3000},     // region kept whole
                               {4, 4500, "data", 4500},     // region over the end: clipped
                               {5, 8000, "data", 8000}})},  // marker after the end: clamped
      {Id("LIST"), AdtlPayload({{"labl", 1, "intro"},
                                {"ltxt", 1, "", 400},
                                {"note", 1, "count in"},
                                {"labl", 2, "verse"},
                                {"ltxt", 2, "", 300},
                                {"ltxt", 3, "", 1000},
                                {"labl", 4, "outro"},
                                {"ltxt", 4, "", 2000},
                                {"labl", 5, "end"}})},
  };
  const MarkerMoves moves = MovePositions(chunks, {1000, 4000, false});
  EXPECT_EQ(CuePointsOf(chunks[0].payload), (std::vector<CuePoint>{{2, 0, "data", 0},
                                                                   {3, 2000, "data", 2000},
                                                                   {4, 3500, "data", 3500},
                                                                   {5, 4000, "data", 4000}}));
  EXPECT_EQ(LabelsOf(chunks[1].payload), (std::vector<Label>{{"labl", 2, "verse"},
                                                             {"ltxt", 2, "", 200},
                                                             {"ltxt", 3, "", 1000},
                                                             {"labl", 4, "outro"},
                                                             {"ltxt", 4, "", 500},
                                                             {"labl", 5, "end"}}));
  EXPECT_EQ(moves.regionsRemoved, 1);
  EXPECT_EQ(moves.regionsClipped, 2);
  // The "labl" and the "note" of region 1; its "ltxt" is counted as the removed region instead.
  EXPECT_EQ(moves.labelsRemoved, 2);
  EXPECT_EQ(moves.cuePointsRemoved, 1);
  EXPECT_EQ(moves.cuePointsMoved, 2);
  EXPECT_EQ(moves.cuePointsClamped, 2);  // 2 into the cut start, 5 past the end
}

// Labels refer to loops and cue points by the same ids. Loops 7 and 8 both lie before the cut at
// 100 and go, but label 8 still has cue point 8 to name, clamped to 0, and so it stays.
TEST(MarkerPositions, AnEmptiedLoopTakesItsLabelsOnlyWithoutACuePoint) {
  std::vector<MetadataChunk> chunks = {
      {Id("smpl"), SmplPayload({{7, 10, 20}, {8, 30, 40}, {9, 500, 600}})},
      {Id("cue "), CuePayload({{8, 30, "data", 30}})},
      {Id("LIST"), AdtlPayload({{"labl", 7, "gone"}, {"labl", 8, "stays"}, {"labl", 9, "kept"}})},
  };
  const MarkerMoves moves = MovePositions(chunks, {100, 1000, false});
  EXPECT_EQ(LoopsOf(chunks[0].payload), (std::vector<Loop>{{9, 400, 500}}));
  EXPECT_EQ(CuePointsOf(chunks[1].payload), (std::vector<CuePoint>{{8, 0, "data", 0}}));
  EXPECT_EQ(LabelsOf(chunks[2].payload),
            (std::vector<Label>{{"labl", 8, "stays"}, {"labl", 9, "kept"}}));
  EXPECT_EQ(moves.loopsRemoved, 2);
  EXPECT_EQ(moves.labelsRemoved, 1);
}

TEST(MarkerPositions, ListsOtherThanAdtlAndBrokenListsStayAsTheyAre) {
  Bytes info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'a', 'b', 'c', 0};
  Bytes broken = AdtlPayload({{"labl", 1, "x"}});
  // Byte 8 is the low byte of the first entry's size, after "adtl" and "labl". The entry then
  // claims 200 bytes where 6 follow.
  broken[8] = 200;  // the entry runs past the list
  std::vector<MetadataChunk> chunks = {{Id("cue "), CuePayload({{1, 10, "data", 10}})},
                                       {Id("LIST"), info},
                                       {Id("LIST"), broken},
                                       {Id("ltxt"), Bytes(20, 0)}};
  // The last chunk is named "ltxt" at the top level, where it is no list entry. The cue point at
  // 10 lies before the cut at 100, so this edit has something to move while the other three chunks
  // must stay.
  const std::vector<MetadataChunk> before = chunks;
  MovePositions(chunks, {100, 50, false});
  EXPECT_EQ(chunks[1], before[1]);
  EXPECT_EQ(chunks[2], before[2]);
  EXPECT_EQ(chunks[3], before[3]);
}

// ---- Time references, loudness, frame count ----

TEST(MarkerPositions, BextTimeReferenceGrowsByTheStartCut) {
  // The reference is one 64-bit number stored in two words, so 0xFFFFFFFF plus 1 has to carry into
  // the high word.
  const struct {
    uint64_t reference;
    int64_t cut;
    uint64_t expected;
  } cases[] = {{172800000, 66101, 172866101},
               {0xFFFFFFFF, 1, 0x100000000},
               {5, 0, 5},
               {uint64_t{3} << 40, 48000, (uint64_t{3} << 40) + 48000}};
  for (const auto& c : cases) {
    Bytes bext = BextPayload(c.reference, 1);
    const Bytes before = bext;
    MarkerMoves moves;
    MoveBextTimeReference(bext, c.cut, moves);
    EXPECT_EQ(TimeReferenceOf(bext), c.expected);
    // A cut of 0 leaves the reference as it is and does not count as a move.
    EXPECT_EQ(moves.timeReferencesMoved, c.cut > 0 ? 1 : 0);
    // Nothing else of it changes.
    EXPECT_TRUE(std::equal(bext.begin(), bext.begin() + 338, before.begin()));
    // Together with the check before it, this leaves out bytes 338 to 345 alone, the eight of the
    // time reference.
    EXPECT_TRUE(std::equal(bext.begin() + 346, bext.end(), before.begin() + 346));
  }
  // The reference ends at byte 346, so a payload of 340 bytes holds just part of it and is left
  // alone.
  Bytes shortBext(340, 1);
  MarkerMoves moves;
  MoveBextTimeReference(shortBext, 10, moves);
  EXPECT_EQ(shortBext, Bytes(340, 1));
}

// The loudness fields have their meaning from version 2 on. In versions 0 and 1 the same bytes are
// kept, even though the audio was normalized.
TEST(MarkerPositions, NormalizationMarksVersionTwoLoudnessUnknown) {
  for (const uint16_t version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    std::vector<MetadataChunk> chunks = {{Id("bext"), BextPayload(0, version)}};
    const Bytes before = chunks[0].payload;
    const MarkerMoves moves = MovePositions(chunks, {0, 100, true});
    const Bytes& bext = chunks[0].payload;
    for (size_t field = 0; field < 5; ++field) {
      // 0x7FFF is the value that marks a loudness field as not known; it replaces the measured
      // values, which no longer fit the audio after its level changed.
      EXPECT_EQ(Get16(bext, 412 + 2 * field),
                version >= 2 ? 0x7FFF : Get16(before, 412 + 2 * field));
    }
    EXPECT_EQ(moves.loudnessCleared, version >= 2);
    EXPECT_TRUE(std::equal(bext.begin() + 422, bext.end(), before.begin() + 422));
  }
  // Without normalization the loudness stays.
  std::vector<MetadataChunk> chunks = {{Id("bext"), BextPayload(0, 2)}};
  const Bytes before = chunks[0].payload;
  EXPECT_FALSE(MovePositions(chunks, {0, 100, false}).Any());
  EXPECT_EQ(chunks[0].payload, before);
}

// The cut is 100 frames. In the carry case 4294967290 + 100 passes 2^32, leaving 94 in the low
// field and raising the high one from 1 to 2. The spaces around 900 are kept, and a field that is
// no number is left untouched.
TEST(MarkerPositions, IxmlTimeReferencesGrowByTheStartCut) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"<BWFXML><BEXT><BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>"
       "<BWF_TIME_REFERENCE_LOW>172800000</BWF_TIME_REFERENCE_LOW></BEXT></BWFXML>",
       "<BWFXML><BEXT><BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>"
       "<BWF_TIME_REFERENCE_LOW>172800100</BWF_TIME_REFERENCE_LOW></BEXT></BWFXML>"},
      // A carry into the high word, the low field first.
      {"<BWF_TIME_REFERENCE_LOW>4294967290</BWF_TIME_REFERENCE_LOW>"
       "<BWF_TIME_REFERENCE_HIGH>1</BWF_TIME_REFERENCE_HIGH>",
       "<BWF_TIME_REFERENCE_LOW>94</BWF_TIME_REFERENCE_LOW>"
       "<BWF_TIME_REFERENCE_HIGH>2</BWF_TIME_REFERENCE_HIGH>"},
      {"<SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
       "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO> 900 </TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>",
       "<SPEED><TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
       "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO> 1000 </TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>"},
      {"<BWF_TIME_REFERENCE_LOW>x</BWF_TIME_REFERENCE_LOW>",
       "<BWF_TIME_REFERENCE_LOW>x</BWF_TIME_REFERENCE_LOW>"},
      {"<PROJECT>no times</PROJECT>", "<PROJECT>no times</PROJECT>"},
  };
  for (const auto& c : cases) {
    Bytes ixml;
    PutText(ixml, c.before);
    // A zero byte at the end of the text must survive the edit, also when the number before it
    // grows by a digit. The strings below are built from iterators, so this byte is compared too.
    ixml.push_back(0);
    MarkerMoves moves;
    MoveIxmlTimeReferences(ixml, 100, moves);
    Bytes expected;
    PutText(expected, c.after);
    expected.push_back(0);
    EXPECT_EQ(std::string(ixml.begin(), ixml.end()), std::string(expected.begin(), expected.end()));
    // A high and a low field together count as one time reference, even when both change.
    EXPECT_EQ(moves.timeReferencesMoved, std::string(c.before) != c.after ? 1 : 0) << c.before;
  }
}

// The count is written over the first four bytes and what follows is kept. A count too large for
// 32 bits is stored as 0xFFFFFFFF rather than wrapped, which for 2^33 would give 0.
TEST(MarkerPositions, FactHoldsTheEditedFrameCount) {
  Bytes fact = {1, 2, 3, 4, 9};
  SetFactFrames(fact, 33899);
  EXPECT_EQ(Get32(fact, 0), 33899u);
  EXPECT_EQ(fact[4], 9);
  SetFactFrames(fact, int64_t{1} << 33);
  EXPECT_EQ(Get32(fact, 0), 0xFFFFFFFFu);
  Bytes shortFact = {1, 2};
  SetFactFrames(shortFact, 5);
  EXPECT_EQ(shortFact, (Bytes{1, 2}));
}

// An edit that moves nothing leaves every payload byte as it was.
TEST(MarkerPositions, NothingMovesWhenNothingWasCut) {
  // The positions sit at the very edge of the 5000 frames: a cue point and a loop end at 4999, and
  // a region of one frame that ends exactly at 5000. None of them may be taken for clamped or
  // clipped.
  std::vector<MetadataChunk> chunks = {
      {Id("cue "), CuePayload({{1, 0, "data", 0}, {2, 4999, "data", 4999}})},
      {Id("smpl"), SmplPayload({{1, 0, 4999}})},
      {Id("LIST"), AdtlPayload({{"labl", 1, "a"}, {"ltxt", 2, "", 1}})},
      {Id("bext"), BextPayload(48000, 2)},
      {Id("iXML"), Bytes{'<', 'B', 'W', 'F', '_', 'T', 'I', 'M', 'E', '>'}},
      {Id("id3 "), Bytes{'I', 'D', '3', 4, 0}},
  };
  const std::vector<MetadataChunk> before = chunks;
  EXPECT_FALSE(MovePositions(chunks, {0, 5000, false}).Any());
  EXPECT_EQ(chunks, before);
}

// ---- The markers for a picture ----

TEST(MarkerPositions, MarkersOfTheChunksAreTheCuePointsLoopsAndRegions) {
  // The list comes before the cue points it refers to, so the regions cannot be worked out in one
  // walk in chunk order. The markers still come out as cue points, loops, then regions. Their end
  // is exclusive: the loop's 199 becomes 200, and the region ends at 900 + 300 = 1200.
  const std::vector<MetadataChunk> chunks = {
      {Id("LIST"), AdtlPayload({{"labl", 1, "intro"}, {"ltxt", 2, "", 300}, {"ltxt", 9, "", 5}})},
      {Id("cue "), CuePayload({{1, 500, "data", 500}, {2, 900, "data", 900}})},
      {Id("smpl"), SmplPayload({{7, 100, 199}}, {})},
  };
  EXPECT_EQ(MarkersOf(chunks), (std::vector<Marker>{{Marker::Kind::kCuePoint, 1, 500, 500},
                                                    {Marker::Kind::kCuePoint, 2, 900, 900},
                                                    {Marker::Kind::kLoop, 7, 100, 200},
                                                    {Marker::Kind::kRegion, 2, 900, 1200}}))
      << "the region of cue point 9, which is missing, is none";
  Bytes cue = CuePayload({{1, 10, "data", 10}});
  cue[0] = 2;  // says two points, holds one
  EXPECT_TRUE(MarkersOf({{Id("cue "), cue}}).empty());
}

// The fate of a marker on each side of the cut's edges: the start cut at 1000, 5000 frames left.
TEST(MarkerPositions, AMarkersFateOnEachSideOfTheCuts) {
  // The kept frames are 1000 to 5999. A cue point may stand at 6000, the new end, but a loop from
  // 6000 has no frame left. As marker ends are exclusive, a loop of 0 to 1000 is gone while 0 to
  // 1001 still holds frame 1000.
  const AudioEdit edit{1000, 5000, false};
  struct Case {
    const char* name;
    Marker marker;
    MarkerFate fate;
  };
  const std::vector<Case> cases = {
      {"cue point before the cut",
       {Marker::Kind::kCuePoint, 1, 999, 999},
       MarkerFate::kClampedToStart},
      {"cue point at the cut", {Marker::Kind::kCuePoint, 1, 1000, 1000}, MarkerFate::kMoved},
      {"cue point at the new end", {Marker::Kind::kCuePoint, 1, 6000, 6000}, MarkerFate::kMoved},
      {"cue point past the new end",
       {Marker::Kind::kCuePoint, 1, 6001, 6001},
       MarkerFate::kClampedToEnd},
      {"loop ending before the cut", {Marker::Kind::kLoop, 1, 0, 1000}, MarkerFate::kRemoved},
      {"loop ending on the cut's first frame",
       {Marker::Kind::kLoop, 1, 0, 1001},
       MarkerFate::kClampedToStart},
      {"loop from the cut", {Marker::Kind::kLoop, 1, 1000, 2000}, MarkerFate::kMoved},
      {"loop up to the last frame", {Marker::Kind::kLoop, 1, 5000, 6000}, MarkerFate::kMoved},
      {"loop past the last frame", {Marker::Kind::kLoop, 1, 5000, 6001}, MarkerFate::kClampedToEnd},
      {"loop after the new end", {Marker::Kind::kLoop, 1, 6000, 7000}, MarkerFate::kRemoved},
      {"region over the cut", {Marker::Kind::kRegion, 1, 900, 1100}, MarkerFate::kClampedToStart},
      {"region inside", {Marker::Kind::kRegion, 1, 1100, 1200}, MarkerFate::kMoved},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FateOf(c.marker, edit), c.fate) << c.name;
  }
  // With no cut at the start, a marker inside the audio is kept, not moved by zero.
  EXPECT_EQ(FateOf({Marker::Kind::kCuePoint, 1, 700, 700}, {0, 5000, false}), MarkerFate::kKept);
  EXPECT_EQ(FateOf({Marker::Kind::kLoop, 1, 700, 800}, {0, 5000, false}), MarkerFate::kKept);
}

// The fates agree with what the moves do: every loop clamped by the moves is clamped by its fate,
// every one removed removed, and so for cue points and regions.
TEST(MarkerPositions, TheFatesCountAsTheMovesDo) {
  std::vector<MetadataChunk> chunks = {
      {Id("cue "), CuePayload({{1, 500, "data", 500},
                               {2, 900, "data", 900},
                               {3, 3000, "data", 3000},
                               {4, 4500, "data", 4500},
                               {5, 8000, "data", 8000}})},
      {Id("smpl"),
       SmplPayload(
           {{11, 100, 199}, {12, 900, 1100}, {13, 2000, 2999}, {14, 9000, 9999}, {15, 3000, 9000}},
           {})},
      {Id("LIST"), AdtlPayload({{"ltxt", 1, "", 400},
                                {"ltxt", 2, "", 300},
                                {"ltxt", 3, "", 1000},
                                {"ltxt", 4, "", 2000}})},
  };
  const AudioEdit edit{1000, 4000, false};
  // The markers and their fates are taken before MovePositions, which rewrites the payloads in
  // place; read afterwards, they would describe audio that is already cut.
  const std::vector<Marker> markers = MarkersOf(chunks);
  std::map<std::pair<Marker::Kind, MarkerFate>, int> fates;
  for (const Marker& marker : markers) ++fates[{marker.kind, FateOf(marker, edit)}];
  const MarkerMoves moves = MovePositions(chunks, edit);
  const auto count = [&](Marker::Kind kind, std::initializer_list<MarkerFate> of) {
    int sum = 0;
    // A pair that never occurred is added by operator[] with a count of 0, so no lookup needs a
    // check.
    for (const MarkerFate fate : of) sum += fates[{kind, fate}];
    return sum;
  };
  const auto clamped = {MarkerFate::kClampedToStart, MarkerFate::kClampedToEnd};
  // The cue point of the region with nothing left is removed with it, not clamped.
  EXPECT_EQ(count(Marker::Kind::kCuePoint, clamped),
            moves.cuePointsClamped + moves.cuePointsRemoved);
  // FateOf sees one marker at a time, so cue point 1 is clamped by its fate although the moves
  // remove it with its region. That gives points 1, 2 and 5 against 2 clamped plus 1 removed, and
  // leaves 3 and 4 as moved on both sides.
  EXPECT_EQ(count(Marker::Kind::kCuePoint, {MarkerFate::kMoved}), moves.cuePointsMoved);
  EXPECT_EQ(count(Marker::Kind::kLoop, clamped), moves.loopsClamped);
  EXPECT_EQ(count(Marker::Kind::kLoop, {MarkerFate::kMoved}), moves.loopsMoved);
  EXPECT_EQ(count(Marker::Kind::kLoop, {MarkerFate::kRemoved}), moves.loopsRemoved);
  EXPECT_EQ(count(Marker::Kind::kRegion, clamped), moves.regionsClipped);
  EXPECT_EQ(count(Marker::Kind::kRegion, {MarkerFate::kRemoved}), moves.regionsRemoved);
  // Fixed numbers, so that the comparisons above cannot pass with zero on both sides: loops 12 and
  // 15, then regions 2 and 4.
  EXPECT_EQ(moves.loopsClamped, 2);
  EXPECT_EQ(moves.regionsClipped, 2);
}

}  // namespace
}  // namespace quorvel
