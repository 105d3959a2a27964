// SPDX-License-Identifier: MIT
#include "engine/id3_text_frames.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace quorvel {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kTagHeaderBytes = 10;
constexpr size_t kFrameHeaderBytes = 10;
constexpr unsigned char kTagUnsynchronised = 0x80;
constexpr unsigned char kTagExtendedHeader = 0x40;
constexpr unsigned char kTagFooter = 0x10;
// v2.3: the extended header's flag of a CRC; v2.4: its flag byte's.
constexpr uint16_t kV23ExtendedCrc = 0x8000;
constexpr unsigned char kV24ExtendedCrc = 0x20;
// Frame flags (second byte) by version.
constexpr uint16_t kV23Compressed = 0x0080;
constexpr uint16_t kV23Encrypted = 0x0040;
constexpr uint16_t kV23Grouped = 0x0020;
constexpr uint16_t kV24Grouped = 0x0040;
constexpr uint16_t kV24Compressed = 0x0008;
constexpr uint16_t kV24Encrypted = 0x0004;
constexpr uint16_t kV24Unsynchronised = 0x0002;
constexpr uint16_t kV24DataLength = 0x0001;

constexpr unsigned char kLatin1 = 0;
constexpr unsigned char kUtf16 = 1;  // with a byte order mark
constexpr unsigned char kUtf16Be = 2;
constexpr unsigned char kUtf8 = 3;

uint32_t Be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

void PutBe32(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A sync-safe 28-bit size (7 bits a byte); nothing when a byte has its top bit set.
std::optional<uint32_t> SyncSafe(const unsigned char* p) {
  if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return std::nullopt;
  return uint32_t{p[0]} << 21 | uint32_t{p[1]} << 14 | uint32_t{p[2]} << 7 | p[3];
}

void PutSyncSafe(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((value >> (21 - 7 * i)) & 0x7F);
}

// Undoes unsynchronisation (a zero after each 0xFF); `storedAt[i]` is where plain byte i lay, and
// its last element where the stored bytes end.
Bytes Resynchronised(std::span<const unsigned char> stored, std::vector<size_t>& storedAt) {
  Bytes plain;
  storedAt.clear();
  for (size_t i = 0; i < stored.size(); ++i) {
    plain.push_back(stored[i]);
    storedAt.push_back(i);
    if (stored[i] == 0xFF && i + 1 < stored.size() && stored[i + 1] == 0) ++i;
  }
  storedAt.push_back(stored.size());
  return plain;
}

// Unsynchronises bytes that other bytes may follow: a zero after each 0xFF that comes before a
// zero or a byte of 0xE0 or more, or at the end.
Bytes Unsynchronised(std::span<const unsigned char> plain) {
  Bytes stored;
  for (size_t i = 0; i < plain.size(); ++i) {
    stored.push_back(plain[i]);
    if (plain[i] == 0xFF && (i + 1 == plain.size() || plain[i + 1] == 0 || plain[i + 1] >= 0xE0)) {
      stored.push_back(0);
    }
  }
  return stored;
}

void PutUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The bytes of the UTF-8 sequence that starts with `lead`; 0 for a byte that starts none.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >> 5 == 0x06) return 2;
  if (lead >> 4 == 0x0E) return 3;
  if (lead >> 3 == 0x1E) return 4;
  return 0;
}

// The code points of UTF-8 text, a lone surrogate among them as it was decoded (so that text
// decoded from UTF-16 goes back to the same units); nothing for bytes that are no such text.
std::optional<std::vector<uint32_t>> CodePoints(std::string_view text) {
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8Length(lead);
    if (length == 0 || i + length > text.size()) return std::nullopt;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next >> 6 != 2) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    codes.push_back(code);
    i += length;
  }
  return codes;
}

// A frame's text as UTF-8: ISO-8859-1 and UTF-16 (its units in `bigEndian` order) decoded, UTF-8
// as it is.
std::string DecodeText(std::span<const unsigned char> bytes, unsigned char encoding,
                       bool bigEndian) {
  std::string text;
  if (encoding == kUtf8) return std::string(bytes.begin(), bytes.end());
  if (encoding == kLatin1) {
    for (const unsigned char byte : bytes) PutUtf8(text, byte);
    return text;
  }
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const uint32_t unit =
        bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
    const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size();
    const uint32_t low = !pair       ? 0
                         : bigEndian ? (bytes[i + 2] << 8 | bytes[i + 3])
                                     : (bytes[i + 3] << 8 | bytes[i + 2]);
    if (pair && low >= 0xDC00 && low < 0xE000) {
      PutUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else {
      PutUtf8(text, unit);
    }
  }
  return text;
}

void PutUnit(Bytes& out, uint32_t unit, bool bigEndian) {
  const auto high = static_cast<unsigned char>(unit >> 8);
  const auto low = static_cast<unsigned char>(unit);
  out.push_back(bigEndian ? high : low);
  out.push_back(bigEndian ? low : high);
}

// UTF-8 text in a frame's encoding; nothing where the encoding can't hold it.
std::optional<Bytes> EncodeText(std::string_view text, unsigned char encoding, bool bigEndian) {
  if (encoding == kUtf8) return Bytes(text.begin(), text.end());
  const std::optional<std::vector<uint32_t>> codes = CodePoints(text);
  if (!codes) return std::nullopt;
  Bytes out;
  for (const uint32_t code : *codes) {
    if (encoding == kLatin1) {
      if (code > 0xFF) return std::nullopt;
      out.push_back(static_cast<unsigned char>(code));
    } else if (code < 0x10000) {
      PutUnit(out, code, bigEndian);
    } else {
      PutUnit(out, 0xD800 + ((code - 0x10000) >> 10), bigEndian);
      PutUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF), bigEndian);
    }
  }
  return out;
}

// The byte order that a UTF-16 string's mark at `bytes` gives; its length (2, or 0 without one).
size_t ByteOrderMark(std::span<const unsigned char> bytes, bool& bigEndian) {
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    bigEndian = true;
    return 2;
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    bigEndian = false;
    return 2;
  }
  return 0;
}

// A TXXX frame's content edited by `edit`: the new content, or nothing when the frame goes. The
// content unchanged where the frame stays as it was (or can't be read).
std::optional<Bytes> EditedUserText(const Bytes& content, const FieldEdit& edit,
                                    FieldEdits& edits) {
  if (content.empty() || content[0] > kUtf8) return content;
  const unsigned char encoding = content[0];
  const size_t unit = encoding == kUtf16 || encoding == kUtf16Be ? 2 : 1;
  size_t end = 1;
  while (end + unit <= content.size() &&
         !(content[end] == 0 && (unit == 1 || content[end + 1] == 0))) {
    end += unit;
  }
  if (end + unit > content.size()) return content;  // no end to the description
  bool bigEndian = encoding == kUtf16Be;
  const std::span<const unsigned char> description(content.data() + 1, end - 1);
  const size_t descriptionMark = encoding == kUtf16 ? ByteOrderMark(description, bigEndian) : 0;
  const std::string name = DecodeText(description.subspan(descriptionMark), encoding, bigEndian);
  const size_t valueAt = end + unit;
  const std::span<const unsigned char> value(content.data() + valueAt, content.size() - valueAt);
  const size_t valueMark = encoding == kUtf16 ? ByteOrderMark(value, bigEndian) : 0;
  const std::string text = DecodeText(value.subspan(valueMark), encoding, bigEndian);
  const FieldChange change = edit(name, text);
  if (change.kind == FieldChange::Kind::kKeep ||
      (change.kind == FieldChange::Kind::kSet && change.value == text)) {
    return content;
  }
  std::optional<Bytes> encoded;
  if (change.kind == FieldChange::Kind::kSet) {
    encoded = EncodeText(change.value, encoding, bigEndian);
  }
  if (!encoded) {
    ++edits.removed;
    return std::nullopt;
  }
  ++edits.set;
  Bytes edited(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(valueAt + valueMark));
  edited.insert(edited.end(), encoded->begin(), encoded->end());
  return edited;
}

// One frame of the tag, in the tag's bytes with the tag's unsynchronisation undone.
struct Frame {
  size_t at = 0;   // its header
  size_t end = 0;  // past its data
  uint16_t flags = 0;
  bool IsUserText(const Bytes& plain) const { return std::memcmp(&plain[at], "TXXX", 4) == 0; }
};

bool IsFrameIdByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The tag, read: its version, its body with the tag's unsynchronisation undone (where the stored
// bytes of each plain byte lie), the extended header, the frames and the padding after them.
struct Tag {
  unsigned char version = 0;
  unsigned char flags = 0;
  size_t storedSize = 0;  // the body's, as the header says
  Bytes plain;
  std::vector<size_t> storedAt;
  size_t framesAt = 0;
  std::vector<Frame> frames;
  size_t framesEnd = 0;

  bool WholeTagUnsynchronised() const { return version == 3 && (flags & kTagUnsynchronised); }
};

// The extended header's end in the plain body; nothing when the tag has a CRC or no room for it.
std::optional<size_t> ExtendedHeaderEnd(const Tag& tag) {
  if (!(tag.flags & kTagExtendedHeader)) return 0;
  if (tag.plain.size() < 6) return std::nullopt;
  if (tag.version == 3) {
    const uint32_t size = Be32(tag.plain.data());
    const uint16_t flags = static_cast<uint16_t>(tag.plain[4] << 8 | tag.plain[5]);
    if ((flags & kV23ExtendedCrc) || size < 6 || size > tag.plain.size() - 4) return std::nullopt;
    return 4 + size_t{size};
  }
  const std::optional<uint32_t> size = SyncSafe(tag.plain.data());
  if (!size || *size < 6 || *size > tag.plain.size() || tag.plain[4] < 1) return std::nullopt;
  if (tag.plain[5] & kV24ExtendedCrc) return std::nullopt;
  return size_t{*size};
}

// Reads the tag at the start of `bytes`; nothing when it is none this edit takes.
std::optional<Tag> ReadTag(const Bytes& bytes) {
  if (bytes.size() < kTagHeaderBytes || std::memcmp(bytes.data(), "ID3", 3) != 0) {
    return std::nullopt;
  }
  Tag tag;
  tag.version = bytes[3];
  tag.flags = bytes[5];
  const std::optional<uint32_t> size = SyncSafe(&bytes[6]);
  if ((tag.version != 3 && tag.version != 4) || !size) return std::nullopt;
  const size_t footer = tag.version == 4 && (tag.flags & kTagFooter) ? kTagHeaderBytes : 0;
  if (bytes.size() < kTagHeaderBytes + footer + *size) return std::nullopt;
  tag.storedSize = *size;
  const std::span<const unsigned char> body(bytes.data() + kTagHeaderBytes, tag.storedSize);
  if (tag.WholeTagUnsynchronised()) {
    tag.plain = Resynchronised(body, tag.storedAt);
  } else {
    tag.plain.assign(body.begin(), body.end());
    tag.storedAt.resize(tag.plain.size() + 1);
    for (size_t i = 0; i < tag.storedAt.size(); ++i) tag.storedAt[i] = i;
  }
  const std::optional<size_t> framesAt = ExtendedHeaderEnd(tag);
  if (!framesAt) return std::nullopt;
  tag.framesAt = *framesAt;
  size_t at = tag.framesAt;
  while (at + kFrameHeaderBytes <= tag.plain.size() && IsFrameIdByte(tag.plain[at])) {
    const unsigned char* header = &tag.plain[at];
    if (!std::all_of(header, header + 4, IsFrameIdByte)) return std::nullopt;
    const std::optional<uint32_t> frameSize =
        tag.version == 4 ? SyncSafe(header + 4) : std::optional<uint32_t>(Be32(header + 4));
    if (!frameSize || *frameSize > tag.plain.size() - at - kFrameHeaderBytes) return std::nullopt;
    Frame frame{at, at + kFrameHeaderBytes + *frameSize,
                static_cast<uint16_t>(header[8] << 8 | header[9])};
    tag.frames.push_back(frame);
    at = frame.end;
  }
  tag.framesEnd = at;
  // After the frames only padding: a tag with anything else there is not understood.
  if (!std::all_of(tag.plain.begin() + static_cast<std::ptrdiff_t>(at), tag.plain.end(),
                   [](unsigned char b) { return b == 0; })) {
    return std::nullopt;
  }
  if (footer > 0 && at != tag.plain.size()) return std::nullopt;  // a footer goes without padding
  return tag;
}

// Where a frame's content starts after its header, its grouping byte and its data length
// indicator; whether that content is unsynchronised on its own (v2.4); nothing for a compressed
// or encrypted frame.
struct FrameData {
  size_t extras = 0;  // the grouping byte and the data length indicator
  bool dataLength = false;
  bool unsynchronised = false;
};

std::optional<FrameData> DataOf(const Tag& tag, const Frame& frame) {
  FrameData data;
  if (tag.version == 3) {
    if (frame.flags & (kV23Compressed | kV23Encrypted)) return std::nullopt;
    data.extras = frame.flags & kV23Grouped ? 1 : 0;
  } else {
    if (frame.flags & (kV24Compressed | kV24Encrypted)) return std::nullopt;
    data.dataLength = frame.flags & kV24DataLength;
    data.extras = (frame.flags & kV24Grouped ? 1 : 0) + (data.dataLength ? 4 : 0);
    data.unsynchronised = (frame.flags & kV24Unsynchronised) || (tag.flags & kTagUnsynchronised);
  }
  if (frame.end - frame.at < kFrameHeaderBytes + data.extras) return std::nullopt;
  return data;
}

// The frame again with `content` in place of its own, as the tag stores it in its plain body.
Bytes FrameWith(const Tag& tag, const Frame& frame, const FrameData& data, const Bytes& content) {
  const Bytes stored = data.unsynchronised ? Unsynchronised(content) : content;
  Bytes out(
      tag.plain.begin() + static_cast<std::ptrdiff_t>(frame.at),
      tag.plain.begin() + static_cast<std::ptrdiff_t>(frame.at + kFrameHeaderBytes + data.extras));
  const auto size = static_cast<uint32_t>(data.extras + stored.size());
  if (tag.version == 4) {
    PutSyncSafe(&out[4], size);
  } else {
    PutBe32(&out[4], size);
  }
  if (data.dataLength) PutSyncSafe(&out[out.size() - 4], static_cast<uint32_t>(content.size()));
  out.insert(out.end(), stored.begin(), stored.end());
  return out;
}

// The stored bytes of the plain body's bytes [from, to).
std::span<const unsigned char> StoredPart(const Bytes& tagBytes, const Tag& tag, size_t from,
                                          size_t to) {
  const size_t begin = kTagHeaderBytes + tag.storedAt[from];
  return {tagBytes.data() + begin, tag.storedAt[to] - tag.storedAt[from]};
}

// (Not insert: GCC 12 takes an insert after a vector's first bytes for a write past their end.)
void Append(Bytes& to, std::span<const unsigned char> bytes) {
  if (bytes.empty()) return;
  const size_t at = to.size();
  to.resize(at + bytes.size());
  std::memcpy(to.data() + at, bytes.data(), bytes.size());
}

// The tag again with `frames` (as it stores them) in place of its frames; its extended header,
// footer and what the chunk holds after the tag stay. The padding takes up the difference where
// there is room, so that the tag keeps its size.
Bytes WithFrames(const Bytes& bytes, const Tag& tag, const Bytes& frames) {
  Bytes extended(StoredPart(bytes, tag, 0, tag.framesAt).begin(),
                 StoredPart(bytes, tag, 0, tag.framesAt).end());
  const size_t used = extended.size() + frames.size();
  const bool footer = tag.version == 4 && (tag.flags & kTagFooter);
  // The padding takes up the difference where there is room, so that the tag keeps its size.
  const size_t padding = !footer && used <= tag.storedSize ? tag.storedSize - used : 0;
  if (tag.version == 3 && tag.framesAt > 0) {
    // A v2.3 extended header says how much padding follows the frames.
    Bytes plainHeader(tag.plain.begin(),
                      tag.plain.begin() + static_cast<std::ptrdiff_t>(tag.framesAt));
    PutBe32(&plainHeader[6], static_cast<uint32_t>(padding));
    extended = tag.WholeTagUnsynchronised() ? Unsynchronised(plainHeader) : plainHeader;
  }
  const size_t bodySize = extended.size() + frames.size() + padding;
  Bytes out(bytes.begin(), bytes.begin() + kTagHeaderBytes);
  PutSyncSafe(&out[6], static_cast<uint32_t>(bodySize));
  Append(out, extended);
  Append(out, frames);
  out.resize(out.size() + padding, 0);
  const size_t oldEnd = kTagHeaderBytes + tag.storedSize;
  if (footer) {
    Bytes footerBytes(bytes.begin() + static_cast<std::ptrdiff_t>(oldEnd),
                      bytes.begin() + static_cast<std::ptrdiff_t>(oldEnd + kTagHeaderBytes));
    PutSyncSafe(&footerBytes[6], static_cast<uint32_t>(bodySize));
    Append(out, footerBytes);
  }
  // Whatever the chunk holds after the tag stays behind it.
  const size_t tagEnd = oldEnd + (footer ? kTagHeaderBytes : 0);
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(tagEnd), bytes.end());
  return out;
}

// A field of plain ASCII text needs neither another encoding nor unsynchronisation.
bool IsPlainUserText(const UserText& field) {
  const auto plain = [](char c) { return c >= 0x20 && c < 0x7F; };
  return std::all_of(field.name.begin(), field.name.end(), plain) &&
         std::all_of(field.value.begin(), field.value.end(), plain);
}

// A TXXX frame of a tag of `version` holding the field in ISO-8859-1 (of which ASCII is a part).
Bytes UserTextFrame(unsigned char version, const UserText& field) {
  std::string text("TXXX\0\0\0\0\0\0", kFrameHeaderBytes);
  text += static_cast<char>(kLatin1);
  text += field.name;
  text += '\0';
  text += field.value;
  Bytes frame(text.begin(), text.end());
  const auto size = static_cast<uint32_t>(frame.size() - kFrameHeaderBytes);
  if (version == 4) {
    PutSyncSafe(&frame[4], size);
  } else {
    PutBe32(&frame[4], size);
  }
  return frame;
}

}  // namespace

FieldEdits EditId3UserTexts(std::vector<unsigned char>& bytes, const FieldEdit& edit) {
  FieldEdits edits;
  const std::optional<Tag> read = ReadTag(bytes);
  if (!read) return edits;
  const Tag& tag = *read;
  // Each frame: its stored bytes as they are, or, once edited, stored again.
  std::vector<std::optional<Bytes>> edited(tag.frames.size());
  std::vector<bool> removed(tag.frames.size(), false);
  for (size_t i = 0; i < tag.frames.size(); ++i) {
    const Frame& frame = tag.frames[i];
    if (!frame.IsUserText(tag.plain)) continue;
    const std::optional<FrameData> data = DataOf(tag, frame);
    if (!data) continue;
    const auto first = static_cast<std::ptrdiff_t>(frame.at + kFrameHeaderBytes + data->extras);
    Bytes content(tag.plain.begin() + first,
                  tag.plain.begin() + static_cast<std::ptrdiff_t>(frame.end));
    if (data->unsynchronised) {
      std::vector<size_t> ignored;
      content = Resynchronised(content, ignored);
    }
    const std::optional<Bytes> changed = EditedUserText(content, edit, edits);
    if (!changed) {
      removed[i] = true;
    } else if (*changed != content) {
      const Bytes frameBytes = FrameWith(tag, frame, *data, *changed);
      edited[i] = tag.WholeTagUnsynchronised() ? Unsynchronised(frameBytes) : frameBytes;
    }
  }
  if (!edits.Any()) return edits;
  Bytes frames;
  for (size_t i = 0; i < tag.frames.size(); ++i) {
    if (removed[i]) continue;
    if (edited[i]) {
      Append(frames, *edited[i]);
    } else {
      Append(frames, StoredPart(bytes, tag, tag.frames[i].at, tag.frames[i].end));
    }
  }
  bytes = WithFrames(bytes, tag, frames);
  return edits;
}

bool AddId3UserTexts(std::vector<unsigned char>& bytes, const std::vector<UserText>& fields) {
  const std::optional<Tag> read = ReadTag(bytes);
  if (!read || !std::all_of(fields.begin(), fields.end(), IsPlainUserText)) return false;
  const std::span<const unsigned char> old =
      StoredPart(bytes, *read, read->framesAt, read->framesEnd);
  Bytes frames(old.begin(), old.end());
  for (const UserText& field : fields) Append(frames, UserTextFrame(read->version, field));
  bytes = WithFrames(bytes, *read, frames);
  return true;
}

std::vector<unsigned char> NewId3Tag(const std::vector<UserText>& fields) {
  Bytes frames;
  for (const UserText& field : fields) Append(frames, UserTextFrame(4, field));
  const std::string header("ID3\4\0\0\0\0\0\0", kTagHeaderBytes);
  Bytes tag(header.begin(), header.end());
  PutSyncSafe(&tag[6], static_cast<uint32_t>(frames.size()));
  Append(tag, frames);
  return tag;
}

}  // namespace quorvel
