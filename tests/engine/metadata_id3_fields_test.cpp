// SPDX-License-Identifier: MIT
// The user text frames of an ID3v2 tag edited in place: the tags are built here byte by byte, as
// the ID3v2.3 and v2.4 documents lay them out, and so are the tags an edit is to leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/id3_text_frames.h"

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

void Append(Bytes& to, const Bytes& more) {
  to.insert(to.end(), more.begin(), more.end());
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Be32(uint32_t value) {
  return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
          static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes SyncSafe(uint32_t value) {
  return {static_cast<unsigned char>((value >> 21) & 0x7F),
          static_cast<unsigned char>((value >> 14) & 0x7F),
          static_cast<unsigned char>((value >> 7) & 0x7F),
          static_cast<unsigned char>(value & 0x7F)};
}

// A zero after every 0xFF that comes before a zero, a byte of 0xE0 or more, or the end.
Bytes Unsynchronise(const Bytes& plain) {
  Bytes out;
  for (size_t i = 0; i < plain.size(); ++i) {
    out.push_back(plain[i]);
    const bool last = i + 1 == plain.size();
    if (plain[i] == 0xFF && (last || plain[i + 1] == 0 || plain[i + 1] >= 0xE0)) out.push_back(0);
  }
  return out;
}

enum Encoding : unsigned char { kLatin1 = 0, kUtf16 = 1, kUtf16Be = 2, kUtf8 = 3 };

// ASCII text in a frame's encoding (UTF-16 with the little-endian mark), with its terminator.
Bytes Encoded(const std::string& text, Encoding encoding, bool terminated) {
  Bytes out;
  if (encoding == kUtf16) out = {0xFF, 0xFE};
  for (const char c : text) {
    if (encoding == kUtf16Be) out.push_back(0);
    out.push_back(static_cast<unsigned char>(c));
    if (encoding == kUtf16) out.push_back(0);
  }
  if (terminated) out.resize(out.size() + (encoding == kUtf16 || encoding == kUtf16Be ? 2 : 1), 0);
  return out;
}

// A TXXX frame's content: encoding, description, value.
Bytes UserText(Encoding encoding, const std::string& description, const std::string& value) {
  Bytes content = {encoding};
  Append(content, Encoded(description, encoding, true));
  Append(content, Encoded(value, encoding, false));
  return content;
}

struct FrameLayout {
  std::string id;
  Bytes content;
  uint16_t flags = 0;
  unsigned char group = 0;  // the grouping byte, when the flags ask for one
};

// A frame as the tag's version stores it: the grouping byte and the data length indicator that
// its flags ask for, its content unsynchronised on its own when a v2.4 flag says so.
Bytes StoredFrame(int version, const FrameLayout& layout) {
  Bytes data;
  const bool grouped = layout.flags & (version == 4 ? 0x0040 : 0x0020);
  if (grouped) data.push_back(layout.group);
  if (version == 4 && (layout.flags & 0x0001))
    Append(data, SyncSafe(static_cast<uint32_t>(layout.content.size())));
  Append(data,
         version == 4 && (layout.flags & 0x0002) ? Unsynchronise(layout.content) : layout.content);
  Bytes frame = Text(layout.id);
  Append(frame, version == 4 ? SyncSafe(static_cast<uint32_t>(data.size()))
                             : Be32(static_cast<uint32_t>(data.size())));
  frame.push_back(static_cast<unsigned char>(layout.flags >> 8));
  frame.push_back(static_cast<unsigned char>(layout.flags));
  Append(frame, data);
  return frame;
}

struct TagLayout {
  int version = 4;
  unsigned char flags = 0;  // 0x80 unsynchronised, 0x40 extended header, 0x10 footer
  std::vector<FrameLayout> frames;
  size_t padding = 0;
  Bytes extendedHeader;  // the extended header as the plain body holds it
  Bytes after;           // bytes of the chunk after the tag
};

TagLayout TagOf(int version, unsigned char flags, std::vector<FrameLayout> frames, size_t padding,
                Bytes extendedHeader = {}, Bytes after = {}) {
  return {version, flags, std::move(frames), padding, std::move(extendedHeader), std::move(after)};
}

FrameLayout Frame(std::string id, Bytes content, uint16_t flags = 0, unsigned char group = 0) {
  return {std::move(id), std::move(content), flags, group};
}

Bytes Tag(const TagLayout& layout) {
  Bytes body = layout.extendedHeader;
  for (const FrameLayout& frame : layout.frames) Append(body, StoredFrame(layout.version, frame));
  body.resize(body.size() + layout.padding, 0);
  if (layout.version == 3 && (layout.flags & 0x80)) body = Unsynchronise(body);
  Bytes tag = {'I', 'D', '3', static_cast<unsigned char>(layout.version), 0, layout.flags};
  Append(tag, SyncSafe(static_cast<uint32_t>(body.size())));
  Append(tag, body);
  if (layout.flags & 0x10) {
    Append(tag, {'3', 'D', 'I', static_cast<unsigned char>(layout.version), 0, layout.flags});
    Append(tag, SyncSafe(static_cast<uint32_t>(body.size())));
  }
  Append(tag, layout.after);
  return tag;
}

// Sets the track gain to "-9.04 dB", removes a field named DROP, keeps every other.
FieldChange TestEdit(std::string_view name, std::string_view value) {
  if (name == "REPLAYGAIN_TRACK_GAIN") return FieldChange::Set("-9.04 dB");
  if (name == "DROP") return FieldChange::Remove();
  if (name == "SAME") return FieldChange::Set(std::string(value));
  return FieldChange::Keep();
}

const FrameLayout kTitle = Frame("TIT2", {3, 'S', 'o', 'n', 'g'});
// Bytes that unsynchronisation changes: 0xFF before 0xE0 and more, and before a zero.
const FrameLayout kPrivate = Frame("PRIV", {'o', 0, 0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0x41, 0xFF});

struct EditCase {
  const char* name;
  TagLayout before;
  TagLayout after;  // what the edit is to leave
  FieldEdits edits;
};

std::vector<EditCase> EditCases() {
  std::vector<EditCase> cases;
  const auto gain = [](Encoding e, const std::string& value) {
    return Frame("TXXX", UserText(e, "REPLAYGAIN_TRACK_GAIN", value));
  };
  const FieldEdits one{.set = 1};
  // Each encoding in each version that has it; the padding takes up the longer value.
  for (const int version : {3, 4}) {
    for (const Encoding e : {kLatin1, kUtf16, kUtf16Be, kUtf8}) {
      if (version == 3 && (e == kUtf16Be || e == kUtf8)) continue;
      const size_t longer = e == kUtf16 || e == kUtf16Be ? 6 : 3;  // "+3.00" -> "-9.04 dB"
      cases.push_back({"encoding", TagOf(version, 0, {kTitle, gain(e, "+3.00"), kPrivate}, 40),
                       TagOf(version, 0, {kTitle, gain(e, "-9.04 dB"), kPrivate}, 40 - longer),
                       one});
    }
  }
  cases.push_back({"no padding: the tag grows", TagOf(4, 0, {gain(kLatin1, "+3.00"), kTitle}, 0),
                   TagOf(4, 0, {gain(kLatin1, "-9.04 dB"), kTitle}, 0), one});
  cases.push_back({"too little padding: the tag grows",
                   TagOf(3, 0, {gain(kLatin1, "+3.00"), kTitle}, 2),
                   TagOf(3, 0, {gain(kLatin1, "-9.04 dB"), kTitle}, 0), one});
  cases.push_back({"a shorter value: more padding",
                   TagOf(4, 0, {gain(kUtf8, "+12.345678 dB"), kTitle}, 10),
                   TagOf(4, 0, {gain(kUtf8, "-9.04 dB"), kTitle}, 15), one});
  cases.push_back({"a footer: no padding, the sizes follow",
                   TagOf(4, 0x10, {kTitle, gain(kUtf8, "+3")}, 0),
                   TagOf(4, 0x10, {kTitle, gain(kUtf8, "-9.04 dB")}, 0), one});
  cases.push_back({"v2.3 unsynchronised as a whole",
                   TagOf(3, 0x80, {kPrivate, gain(kUtf16, "+3.00 dB"), kPrivate}, 20),
                   TagOf(3, 0x80, {kPrivate, gain(kUtf16, "-9.04 dB"), kPrivate}, 20), one});
  cases.push_back(
      {"v2.4 frames unsynchronised, with their data length",
       TagOf(4, 0,
             {Frame("TXXX", UserText(kUtf16, "REPLAYGAIN_TRACK_GAIN", "+3"), 0x0003), kPrivate},
             30),
       TagOf(
           4, 0,
           {Frame("TXXX", UserText(kUtf16, "REPLAYGAIN_TRACK_GAIN", "-9.04 dB"), 0x0003), kPrivate},
           18),
       one});
  cases.push_back(
      {"v2.4 tag flag unsynchronises every frame",
       TagOf(4, 0x80,
             {Frame("TXXX", Unsynchronise(UserText(kUtf16, "REPLAYGAIN_TRACK_GAIN", "+3.00 dB"))),
              kTitle},
             10),
       TagOf(4, 0x80,
             {Frame("TXXX", Unsynchronise(UserText(kUtf16, "REPLAYGAIN_TRACK_GAIN", "-9.04 dB"))),
              kTitle},
             10),
       one});
  cases.push_back(
      {"grouped frames keep their group",
       TagOf(3, 0,
             {Frame("TXXX", UserText(kLatin1, "REPLAYGAIN_TRACK_GAIN", "+3.00 dB"), 0x0020, 7)}, 4),
       TagOf(3, 0,
             {Frame("TXXX", UserText(kLatin1, "REPLAYGAIN_TRACK_GAIN", "-9.04 dB"), 0x0020, 7)}, 4),
       one});
  cases.push_back({"v2.3 extended header: its padding size follows",
                   TagOf(3, 0x40, {gain(kLatin1, "+3.00")}, 8, {0, 0, 0, 6, 0, 0, 0, 0, 0, 8}),
                   TagOf(3, 0x40, {gain(kLatin1, "-9.04 dB")}, 5, {0, 0, 0, 6, 0, 0, 0, 0, 0, 5}),
                   one});
  cases.push_back({"v2.4 extended header kept",
                   TagOf(4, 0x40, {gain(kLatin1, "+3.00")}, 8, {0, 0, 0, 6, 1, 0}),
                   TagOf(4, 0x40, {gain(kLatin1, "-9.04 dB")}, 5, {0, 0, 0, 6, 1, 0}), one});
  const FrameLayout drop = Frame("TXXX", UserText(kUtf8, "DROP", "x"));
  cases.push_back({"a frame removed: the padding takes its place",
                   TagOf(4, 0, {kTitle, drop, kPrivate}, 3),
                   TagOf(4, 0, {kTitle, kPrivate}, 3 + 10 + drop.content.size()),
                   {.removed = 1}});
  cases.push_back({"bytes after the tag stay behind it",
                   TagOf(4, 0, {gain(kLatin1, "+3")}, 0, {}, {1, 2, 3}),
                   TagOf(4, 0, {gain(kLatin1, "-9.04 dB")}, 0, {}, {1, 2, 3}), one});
  // Frame sizes either side of a sync-safe byte: 127 bytes, then 128 (0x00 0x00 0x01 0x00).
  const std::string filler(127 - 1 - 22 - 8, 'x');
  for (const int version : {3, 4}) {
    cases.push_back({"a frame of 127 bytes grows to 128",
                     TagOf(version, 0, {gain(kLatin1, "+3.00 dB" + filler)}, 0),
                     TagOf(version, 0, {gain(kLatin1, "-9.04 dB" + filler + "x")}, 0), one});
  }
  return cases;
}

TEST(Id3UserTexts, AnEditedFrameIsStoredAgainAndEveryOtherByteStays) {
  for (const EditCase& c : EditCases()) {
    SCOPED_TRACE(std::string(c.name) + ", v2." + std::to_string(c.before.version));
    Bytes tag = Tag(c.before);
    // The edit's value for the frame sized around 127 bytes keeps the filler after it.
    const FieldEdit edit = [](std::string_view name, std::string_view value) {
      if (name == "REPLAYGAIN_TRACK_GAIN" && value.size() > 20) {
        return FieldChange::Set("-9.04 dB" + std::string(value.substr(8)) + "x");
      }
      return TestEdit(name, value);
    };
    EXPECT_EQ(EditId3UserTexts(tag, edit), c.edits);
    EXPECT_EQ(tag, Tag(c.after));
  }
}

TEST(Id3UserTexts, ValuesAreHandedOverDecoded) {
  for (const Encoding e : {kLatin1, kUtf16, kUtf16Be, kUtf8}) {
    SCOPED_TRACE(static_cast<int>(e));
    Bytes tag =
        Tag(TagOf(4, 0, {Frame("TXXX", UserText(e, "replaygain_album_peak", "0.250000"))}, 0));
    std::vector<std::pair<std::string, std::string>> seen;
    EditId3UserTexts(tag, [&](std::string_view name, std::string_view value) {
      seen.emplace_back(name, value);
      return FieldChange::Keep();
    });
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<std::string, std::string>>{{"replaygain_album_peak", "0.250000"}}));
  }
}

// Text outside ISO-8859-1 and outside the basic plane goes through UTF-16 and back unchanged.
TEST(Id3UserTexts, UnicodeTextOfAnotherFrameAndOfTheValueStays) {
  // "é" and U+1F3B5 (a surrogate pair) after the number.
  Bytes content = {kUtf16};
  Append(content, Encoded("REPLAYGAIN_TRACK_GAIN", kUtf16, true));
  Append(content, {0xFF, 0xFE, '+', 0, '3', 0, ' ', 0, 0xE9, 0, 0x3C, 0xD8, 0xB5, 0xDF});
  Bytes tag = Tag(TagOf(3, 0, {Frame("TXXX", content)}, 0));
  std::string seen;
  EditId3UserTexts(tag, [&](std::string_view, std::string_view value) {
    seen = value;
    return FieldChange::Set("-1" + std::string(value.substr(2)));
  });
  EXPECT_EQ(seen, "+3 \xC3\xA9\xF0\x9F\x8E\xB5");
  Bytes expected = {kUtf16};
  Append(expected, Encoded("REPLAYGAIN_TRACK_GAIN", kUtf16, true));
  Append(expected, {0xFF, 0xFE, '-', 0, '1', 0, ' ', 0, 0xE9, 0, 0x3C, 0xD8, 0xB5, 0xDF});
  EXPECT_EQ(tag, Tag(TagOf(3, 0, {Frame("TXXX", expected)}, 0)));
}

TEST(Id3UserTexts, TagsAndFramesItCannotEditAreLeftAsTheyAre) {
  const FrameLayout gain = Frame("TXXX", UserText(kLatin1, "REPLAYGAIN_TRACK_GAIN", "+3.00 dB"));
  struct Untouched {
    const char* name;
    Bytes tag;
  };
  Bytes v22 = Tag(TagOf(4, 0, {gain}, 4));
  v22[3] = 2;
  Bytes badSize = Tag(TagOf(4, 0, {gain}, 4));
  badSize[8] = 0x80;  // no sync-safe size
  Bytes garbage = Tag(TagOf(4, 0, {gain}, 4));
  garbage.back() = 1;  // after the frames something that is no padding
  Bytes cut = Tag(TagOf(4, 0, {gain}, 4));
  cut.resize(cut.size() - 5);  // shorter than its header says
  const Untouched cases[] = {
      {"version 2.2", v22},
      {"a header size with a top bit set", badSize},
      {"no padding after the frames", garbage},
      {"a tag cut short", cut},
      {"no tag", Text("ID2 something")},
      {"a v2.3 CRC",
       Tag(TagOf(3, 0x40, {gain}, 0, {0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 1, 2, 3, 4}))},
      {"a v2.4 CRC", Tag(TagOf(4, 0x40, {gain}, 0, {0, 0, 0, 11, 1, 0x20, 1, 2, 3, 4, 5}))},
      {"a compressed frame", Tag(TagOf(4, 0, {Frame("TXXX", gain.content, 0x0009)}, 0))},
      {"an encrypted frame", Tag(TagOf(3, 0, {Frame("TXXX", gain.content, 0x0040)}, 0))},
      {"a frame past the tag's end", Tag(TagOf(4, 0, {gain}, 0, {}, {}))},
  };
  for (const Untouched& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes tag = c.tag;
    if (std::string(c.name) == "a frame past the tag's end")
      tag[9] = static_cast<unsigned char>(tag[9] - 1);
    const Bytes before = tag;
    EXPECT_FALSE(EditId3UserTexts(tag, TestEdit).Any());
    EXPECT_EQ(tag, before);
  }
}

TEST(Id3UserTexts, AValueSetAsItWasChangesNothing) {
  Bytes tag = Tag(TagOf(4, 0, {Frame("TXXX", UserText(kUtf8, "SAME", "1"))}, 0));
  const Bytes before = tag;
  EXPECT_FALSE(EditId3UserTexts(tag, TestEdit).Any());
  EXPECT_EQ(tag, before);
}

}  // namespace
}  // namespace quorvel
