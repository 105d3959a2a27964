// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "engine/tag_fields.h"

namespace quorvel {

// Edits the elements of an iXML chunk's text (`ixml`, its payload) that hold text alone
// (<NAME>value</NAME>, without attributes): `edit` decides each one by its name and its text as
// it stands. A new value takes the old one's place between the tags; an element removed goes
// with both its tags. Every other byte stays as it is.
FieldEdits EditIxmlFields(std::vector<unsigned char>& ixml, const FieldEdit& edit);

}  // namespace quorvel
