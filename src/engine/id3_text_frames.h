// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "engine/tag_fields.h"

namespace quorvel {

// Edits the user-defined text frames (TXXX) of the ID3v2.3 or v2.4 tag at the start of `tag` (an
// "id3 " chunk's payload): `edit` decides each one by its description and its value. The frames
// keep their text encoding (ISO-8859-1, UTF-16 with its byte order mark, UTF-16BE, UTF-8), their
// flags, grouping byte and unsynchronisation; a v2.4 frame's sizes are sync-safe and its data
// length indicator follows its new length. Every other byte of the tag stays as it is: the tag
// keeps its size where its padding takes up the difference, and its header (and footer) give
// the new size otherwise. A tag of another version, one with a CRC, one whose frames do not add
// up, and compressed or encrypted frames are left as they are.
FieldEdits EditId3UserTexts(std::vector<unsigned char>& tag, const FieldEdit& edit);

// A user-defined text field: its description and its value, plain ASCII.
struct UserText {
  std::string name;
  std::string value;
};

// Adds a user text frame (TXXX, ISO-8859-1) for each field after the frames of the ID3v2.3 or
// v2.4 tag at the start of `tag`, the tag's padding taking them where there is room; every other
// byte stays. False, and the tag as it was, for a tag that EditId3UserTexts leaves as it is, or a
// field that is not plain ASCII.
bool AddId3UserTexts(std::vector<unsigned char>& tag, const std::vector<UserText>& fields);

// A new ID3v2.4 tag of the fields' user text frames, without padding (what an "id3 " chunk of
// its own holds).
std::vector<unsigned char> NewId3Tag(const std::vector<UserText>& fields);

}  // namespace quorvel
