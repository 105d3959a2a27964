// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "engine/tag_fields.h"

namespace quorvel {

// Edits the named fields that the entries of a LIST/INFO chunk (`list`, its payload) hold as
// lines "NAME=value" (or "NAME: value"), as tools that keep free-form tags there write them:
// `edit` decides each one by its name and its value (the entry's bytes as they are). A new value
// takes the old one's place in its line; a field removed takes its line along, and an entry left
// without text goes. The entries keep their order, their terminating zero and their pad byte;
// every other byte stays as it is. A list of another type, or whose entries do not add up, is
// left as it is.
FieldEdits EditInfoFields(std::vector<unsigned char>& list, const FieldEdit& edit);

}  // namespace quorvel
