// SPDX-License-Identifier: MIT
#include "engine/replay_gain_tags.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/id3_text_frames.h"
#include "engine/info_list_fields.h"
#include "engine/ixml_fields.h"

namespace quorvel {
namespace {

constexpr int kGainDecimals = 2;
constexpr int kPeakDecimals = 6;

bool NameIs(std::string_view name, std::string_view upper) {
  return name.size() == upper.size() &&
         std::equal(name.begin(), name.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// The number at the start of a value (after blanks): where it lies and what it says.
struct Number {
  size_t at = 0;
  size_t end = 0;
  double value = 0.0;
};

std::optional<Number> NumberIn(std::string_view text) {
  Number number;
  while (number.at < text.size() && (text[number.at] == ' ' || text[number.at] == '\t')) {
    ++number.at;
  }
  size_t digits = number.at;
  const bool negative = digits < text.size() && text[digits] == '-';
  if (digits < text.size() && (text[digits] == '+' || negative)) ++digits;
  // Plain decimal notation only: no exponent, no "inf" or "nan".
  const std::string_view rest = text.substr(digits);
  const size_t length = rest.find_first_not_of("0123456789.");
  const std::string_view numeral = rest.substr(0, length);
  if (numeral.empty() || numeral.find_first_of("0123456789") == std::string_view::npos) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(numeral.data(), numeral.data() + numeral.size(),
                                            number.value, std::chars_format::fixed);
  if (error != std::errc() || end != numeral.data() + numeral.size()) return std::nullopt;
  if (numeral.size() < rest.size() &&
      (rest[numeral.size()] == 'e' || rest[numeral.size()] == 'E')) {
    return std::nullopt;
  }
  if (negative) number.value = -number.value;
  number.end = digits + numeral.size();
  return number;
}

// A number in fixed notation, never "-0.00": gains carry their sign.
std::string Fixed(double value, int decimals, bool sign) {
  const double unit = std::pow(10.0, -decimals);
  if (std::fabs(value) < unit / 2) value = 0.0;
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  std::string out(text, result.ptr);
  if (sign && value >= 0) out.insert(out.begin(), '+');
  return out;
}

FieldChange Rewritten(std::string_view value, const Number& number, const std::string& text) {
  std::string out(value.substr(0, number.at));
  out += text;
  out += value.substr(number.end);
  return FieldChange::Set(std::move(out));
}

bool IsId3Chunk(const ChunkId& id) {
  return std::memcmp(id.data(), "id3 ", 4) == 0 || std::memcmp(id.data(), "ID3 ", 4) == 0;
}

}  // namespace

FieldChange ReplayGainChange(std::string_view name, std::string_view value,
                             const LevelChange& change) {
  const bool gain = NameIs(name, "REPLAYGAIN_TRACK_GAIN") || NameIs(name, "REPLAYGAIN_ALBUM_GAIN");
  const bool trackPeak = NameIs(name, "REPLAYGAIN_TRACK_PEAK");
  const bool albumPeak = NameIs(name, "REPLAYGAIN_ALBUM_PEAK");
  if (!gain && !trackPeak && !albumPeak) return FieldChange::Keep();
  const std::optional<Number> number = NumberIn(value);
  if (!number) return FieldChange::Remove();
  if (gain) {
    return Rewritten(value, *number, Fixed(number->value - change.gainDb, kGainDecimals, true));
  }
  // The peak a scanner wrote may be a true peak, above every sample: scaled with the audio it
  // keeps that meaning, and it never says less than the scaled audio's own peak.
  const double scaled = number->value * std::pow(10.0, change.gainDb / 20.0);
  return Rewritten(value, *number, Fixed(std::max(scaled, change.peakAfter), kPeakDecimals, false));
}

FieldEdits RewriteReplayGain(std::vector<MetadataChunk>& chunks, const LevelChange& change) {
  const FieldEdit edit = [&change](std::string_view name, std::string_view value) {
    return ReplayGainChange(name, value, change);
  };
  FieldEdits edits;
  for (MetadataChunk& chunk : chunks) {
    if (IsId3Chunk(chunk.id)) edits += EditId3UserTexts(chunk.payload, edit);
    if (std::memcmp(chunk.id.data(), "LIST", 4) == 0) edits += EditInfoFields(chunk.payload, edit);
    if (std::memcmp(chunk.id.data(), "iXML", 4) == 0) edits += EditIxmlFields(chunk.payload, edit);
  }
  return edits;
}

namespace {

// How far a field may be from the value to write and stay as it stands: a second run, which
// measures what the first made, reads it a hundredth of a decibel or so off.
constexpr double kGainTolerance = 0.02;
constexpr double kPeakTolerance = 0.0005;

// Whether the field's text holds the number `value` closely enough to stay.
bool Holds(std::string_view text, std::string_view name, double value, double peakStep) {
  const std::optional<Number> number = NumberIn(text);
  const double tolerance =
      name.ends_with("GAIN") ? kGainTolerance : std::max(kPeakTolerance, 2 * peakStep);
  return number && std::fabs(number->value - value) <= tolerance;
}

std::vector<UserText> ReplayGainFields(const ReplayGainValues& values) {
  std::vector<UserText> fields = {
      {"REPLAYGAIN_TRACK_GAIN", Fixed(values.trackGainDb, kGainDecimals, true) + " dB"},
      {"REPLAYGAIN_TRACK_PEAK", Fixed(values.trackPeak, kPeakDecimals, false)},
  };
  if (values.album) {
    fields.push_back(
        {"REPLAYGAIN_ALBUM_GAIN", Fixed(values.albumGainDb, kGainDecimals, true) + " dB"});
    fields.push_back({"REPLAYGAIN_ALBUM_PEAK", Fixed(values.albumPeak, kPeakDecimals, false)});
  }
  return fields;
}

}  // namespace

TagWrite WriteReplayGainTags(std::vector<MetadataChunk>& chunks, const ReplayGainValues& values) {
  const std::vector<UserText> fields = ReplayGainFields(values);
  TagWrite write;
  const auto id3 = std::find_if(chunks.begin(), chunks.end(),
                                [](const MetadataChunk& chunk) { return IsId3Chunk(chunk.id); });
  if (id3 == chunks.end()) {
    MetadataChunk chunk;
    std::memcpy(chunk.id.data(), "id3 ", 4);
    chunk.payload = NewId3Tag(fields);
    chunks.push_back(std::move(chunk));
    write.chunkAdded = true;
    write.edits.set = static_cast<int32_t>(fields.size());
    return write;
  }
  const double numbers[] = {values.trackGainDb, values.trackPeak, values.albumGainDb,
                            values.albumPeak};
  std::vector<bool> held(fields.size(), false);
  write.edits = EditId3UserTexts(id3->payload, [&](std::string_view name, std::string_view text) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!NameIs(name, fields[i].name)) continue;
      held[i] = true;
      if (Holds(text, fields[i].name, numbers[i], values.peakStep)) return FieldChange::Keep();
      return FieldChange::Set(fields[i].value);
    }
    return FieldChange::Keep();
  });
  std::vector<UserText> missing;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!held[i]) missing.push_back(fields[i]);
  }
  if (missing.empty()) return write;
  if (!AddId3UserTexts(id3->payload, missing)) {
    write.unwritable = true;
    return write;
  }
  write.edits.set += static_cast<int32_t>(missing.size());
  return write;
}

double PeakAfterGain(const SampleFormat& format, int64_t low, int64_t high, int64_t gain,
                     double floatPeak, double floatGain) {
  if (format.IsFloat()) {
    const double scaled = floatPeak * floatGain;
    return format.bytesPerSample == 4 ? static_cast<double>(static_cast<float>(scaled)) : scaled;
  }
  // Exact in 64 bits: a gain that keeps the peak within full scale keeps every product below
  // 2^13 times full scale.
  const int64_t peak = std::max(-((low * gain) >> 13), (high * gain) >> 13);
  return static_cast<double>(peak) / std::ldexp(1.0, format.BitsPerSample() - 1);
}

}  // namespace quorvel
