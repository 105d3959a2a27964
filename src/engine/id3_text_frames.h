// SPDX-License-Identifier: MIT
#pragma once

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

}  // namespace quorvel
