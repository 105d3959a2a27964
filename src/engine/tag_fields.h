// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

// What becomes of one named text field of a tag (an id3 user text frame, a "NAME=value" line of
// a LIST/INFO entry, an iXML element): it stays as it is, gets a new value, or goes.
struct FieldChange {
  enum class Kind { kKeep, kSet, kRemove };
  Kind kind = Kind::kKeep;
  std::string value;  // kSet: the new value, UTF-8

  static FieldChange Keep() { return {}; }
  static FieldChange Set(std::string value) { return {Kind::kSet, std::move(value)}; }
  static FieldChange Remove() { return {Kind::kRemove, {}}; }
};

// Decides what becomes of the field `name` (as the tag spells it) that holds `value` (UTF-8).
using FieldEdit = std::function<FieldChange(std::string_view name, std::string_view value)>;

// What an edit of a tag's fields did: values set (to another value than they had) and fields
// removed.
struct FieldEdits {
  int32_t set = 0;
  int32_t removed = 0;

  bool Any() const { return set > 0 || removed > 0; }
  FieldEdits& operator+=(const FieldEdits& more) {
    set += more.set;
    removed += more.removed;
    return *this;
  }
  bool operator==(const FieldEdits&) const = default;
};

}  // namespace quorvel
