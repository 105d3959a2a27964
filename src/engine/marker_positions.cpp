// SPDX-License-Identifier: MIT
#include "engine/marker_positions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/list_entries.h"
#include "engine/little_endian.h"

namespace quorvel {
namespace {

// Carries the sample positions stored in a WAV file's metadata over to audio that was cut or
// padded, by editing the chunk payloads in memory. MovePositions drives the single moves: it notes
// the old cue positions, clips regions and loops, and with the identifiers that came out empty
// then moves the cue points and drops labels. The old positions must be noted before the cue
// points move, because a region stores a length and takes its start from its cue point. MarkersOf
// and the FateOf functions read the same data without changing it and apply the same bounds. The
// moves add their counts and flags to one shared MarkerMoves.
constexpr size_t kCuePointBytes = 24;
constexpr size_t kSamplerHeaderBytes = 36;
constexpr size_t kSamplerLoopBytes = 24;
constexpr size_t kSamplerLoopCountAt = 28;
constexpr size_t kBextTimeReferenceAt = 338;
constexpr size_t kBextVersionAt = 346;
constexpr size_t kBextLoudnessAt = 412;
constexpr size_t kBextLoudnessFields = 5;
constexpr uint16_t kLoudnessUnknown = 0x7FFF;
constexpr size_t kLabelTextMinBytes = 20;  // an "ltxt" entry without its text

// The array of five is a four-character literal with its terminating zero, which is not compared.
// A payload too short for the four bytes gives false, so callers need no size check of their own.
bool BytesAre(const std::vector<unsigned char>& bytes, size_t at, const char (&expected)[5]) {
  return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, expected, 4) == 0;
}

void NoteClampedEnd(MarkerFate fate, MarkerMoves& moves) {
  if (fate == MarkerFate::kClampedToStart) moves.clampedToStart = true;
  if (fate == MarkerFate::kClampedToEnd) moves.clampedToEnd = true;
}

// An upper bound below 0 is raised to 0 first, because std::clamp is undefined when its bounds are
// reversed.
int64_t Clamp(int64_t value, int64_t high) {
  return std::clamp<int64_t>(value, 0, std::max<int64_t>(high, 0));
}

// Only the upper end saturates: 0x100000000 gives 0xFFFFFFFF, but -1 would wrap to the same value.
// The moves therefore bring a position up to 0 before they pass it in.
uint32_t Narrow(int64_t value) {
  return static_cast<uint32_t>(std::min<int64_t>(value, 0xFFFFFFFF));
}

// A LIST chunk can hold other kinds of list too, so the type in the first four payload bytes
// decides.
bool IsAdtlList(const MetadataChunk& chunk) {
  return IdIs(chunk.id, "LIST") && BytesAre(chunk.payload, 0, "adtl");
}

// All three kinds begin with the identifier of the cue point they belong to, which lets
// RemoveLabels read that field the same way for each.
bool IsLabelEntry(const ChunkId& id) {
  return IdIs(id, "labl") || IdIs(id, "note") || IdIs(id, "ltxt");
}

// The five 16-bit fields end at byte 422. The size is tested first, so that the version at 346 is
// read only from a payload that reaches it.
bool HoldsBextLoudness(const std::vector<unsigned char>& bext) {
  return bext.size() >= kBextLoudnessAt + 2 * kBextLoudnessFields &&
         Get16(bext, kBextVersionAt) >= 2;
}

// round(100 x value) as an int16, halves away from zero; 0x7FFF (not known) for a value that
// is not finite or does not fit.
uint16_t BextLoudnessField(double value) {
  if (!std::isfinite(value)) return kLoudnessUnknown;
  const double hundredths = std::round(100.0 * value);
  // 32767 is shut out although an int16 holds it, because it is 0x7FFF, the mark for an unknown
  // value. So 327.66 is still stored as 32766, while 327.67 becomes unknown.
  if (hundredths < -32768.0 || hundredths >= 32767.0) return kLoudnessUnknown;
  // The step through int16 gives the two's complement bits: -23.04 becomes -2304 and is stored as
  // 0xF700.
  return static_cast<uint16_t>(static_cast<int16_t>(hundredths));
}

// The cue chunk's points as identifier and old position, or nothing when it is malformed.
bool CuePointsFit(const std::vector<unsigned char>& cue) {
  // Dividing the room by the point size, rather than multiplying the count, keeps a huge count
  // from overflowing. A payload of 52 bytes has room for (52 - 4) / 24 = 2 points, so a count of 3
  // is refused; bytes left over are accepted.
  return cue.size() >= 4 && (cue.size() - 4) / kCuePointBytes >= Get32(cue, 0);
}

// The map can be filled from several cue chunks. emplace keeps an entry that is already there, so
// the first point with a given identifier sets the start.
void CollectCueStarts(const std::vector<unsigned char>& cue, std::map<uint32_t, uint32_t>& starts) {
  if (!CuePointsFit(cue)) return;
  for (uint32_t i = 0; i < Get32(cue, 0); ++i) {
    const size_t at = 4 + i * kCuePointBytes;
    starts.emplace(Get32(cue, at), Get32(cue, at + 4));
  }
}

// A decimal number between <tag> and </tag> in an XML text: the place and length of its digits.
struct NumberField {
  size_t at;
  size_t length;
  uint64_t value;
};

// Finds the first exact <tag> and reads the unsigned digits behind it. The number ends at the
// first character that is no digit; the closing tag is not looked at. No digits, or a number
// beyond 64 bits, gives nothing.
std::optional<NumberField> FindNumber(std::string_view text, std::string_view tag) {
  std::string open(1, '<');
  open.append(tag).push_back('>');
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  size_t at = start + open.size();
  // from_chars does not skip white space itself, so a number on its own line would otherwise be
  // refused.
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
    ++at;
  }
  NumberField field{at, 0, 0};
  const auto [end, error] =
      std::from_chars(text.data() + at, text.data() + text.size(), field.value);
  if (error != std::errc()) return std::nullopt;
  field.length = static_cast<size_t>(end - (text.data() + at));
  return field;
}

// Adds `startCut` to the 64-bit count split over a high and a low field (the high one may be
// missing: then it is 0 and stays out of the text). True when the text changed.
bool MoveSplitCount(std::string& text, std::string_view highTag, std::string_view lowTag,
                    int64_t startCut) {
  const std::optional<NumberField> low = FindNumber(text, lowTag);
  // A half that needs more than 32 bits cannot be part of a split count, so the text is left
  // alone.
  if (!low || low->value > 0xFFFFFFFF) return false;
  const std::optional<NumberField> high = FindNumber(text, highTag);
  if (high && high->value > 0xFFFFFFFF) return false;
  // Joining the halves before adding lets a carry reach the high one: high 1 and low 4294967290
  // with a cut of 10 become high 2 and low 4.
  const uint64_t count =
      (high ? high->value << 32 : 0) + low->value + static_cast<uint64_t>(startCut);
  // The later field first, so that the earlier one's place still holds.
  const auto replace = [&](const NumberField& field, uint64_t value) {
    text.replace(field.at, field.length, std::to_string(value));
  };
  if (high && high->at > low->at) replace(*high, count >> 32);
  // Without a high field the low one takes the whole count, even past 32 bits, so that nothing of
  // it is lost.
  replace(*low, high ? count & 0xFFFFFFFF : count);
  if (high && high->at < low->at) replace(*high, count >> 32);
  return true;
}

}  // namespace

// Comparing with a default object covers each field, the flags included, so a field added later
// counts without a change here.
bool MarkerMoves::Any() const {
  return *this != MarkerMoves{};
}

// With 1000 frames cut and 5000 left, position 400 becomes 0, 3000 becomes 2000 and 7000 becomes
// 5000. The upper bound is the frame count itself, so a marker may stand right behind the last
// frame.
uint32_t MovedPosition(uint32_t position, const AudioEdit& edit) {
  return Narrow(Clamp(int64_t{position} - edit.startCut, edit.frames));
}

// Uses the bounds of MovedPosition and must change together with it: a position that lands exactly
// on the frame count is not clamped.
MarkerFate FateOf(int64_t position, const AudioEdit& edit) {
  const int64_t shifted = position - edit.startCut;
  if (shifted < 0) return MarkerFate::kClampedToStart;
  if (shifted > edit.frames) return MarkerFate::kClampedToEnd;
  return shifted == position ? MarkerFate::kKept : MarkerFate::kMoved;
}

// Goes over the chunks once per kind of marker. This gives the cue points, loops, regions order
// and has every cue start known before a region looks for its own, even when the LIST chunk comes
// before the cue chunk.
std::vector<Marker> MarkersOf(const std::vector<MetadataChunk>& chunks) {
  std::vector<Marker> markers;
  std::map<uint32_t, uint32_t> cueStarts;
  for (const MetadataChunk& chunk : chunks) {
    if (!IdIs(chunk.id, "cue ")) continue;
    CollectCueStarts(chunk.payload, cueStarts);
    if (!CuePointsFit(chunk.payload)) continue;
    for (uint32_t i = 0; i < Get32(chunk.payload, 0); ++i) {
      const size_t at = 4 + i * kCuePointBytes;
      const int64_t position = Get32(chunk.payload, at + 4);
      markers.push_back({Marker::Kind::kCuePoint, Get32(chunk.payload, at), position, position});
    }
  }
  for (const MetadataChunk& chunk : chunks) {
    const std::vector<unsigned char>& smpl = chunk.payload;
    if (!IdIs(chunk.id, "smpl") || smpl.size() < kSamplerHeaderBytes) continue;
    const uint32_t count = Get32(smpl, kSamplerLoopCountAt);
    // A loop count that the payload has no room for discards all loops of the chunk, as in
    // MoveLoops.
    if ((smpl.size() - kSamplerHeaderBytes) / kSamplerLoopBytes < count) continue;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = kSamplerHeaderBytes + i * kSamplerLoopBytes;
      // The stored end is the loop's last frame, while a Marker ends one past it. Widening before
      // the addition keeps an end of 0xFFFFFFFF from wrapping to 0.
      markers.push_back({Marker::Kind::kLoop, Get32(smpl, at), Get32(smpl, at + 8),
                         int64_t{Get32(smpl, at + 12)} + 1});
    }
  }
  for (const MetadataChunk& chunk : chunks) {
    if (!IsAdtlList(chunk)) continue;
    const std::optional<std::vector<ListEntry>> entries = ListEntries(chunk.payload);
    if (!entries) continue;
    for (const ListEntry& entry : *entries) {
      if (!IdIs(entry.id, "ltxt") || entry.size < kLabelTextMinBytes) continue;
      const uint32_t name = Get32(chunk.payload, entry.Payload());
      const auto cue = cueStarts.find(name);
      const uint32_t length = Get32(chunk.payload, entry.Payload() + 4);
      // A region without a known cue point has no start, and a length of 0 spans no audio, so
      // neither gives a marker.
      if (cue == cueStarts.end() || length == 0) continue;
      markers.push_back({Marker::Kind::kRegion, name, cue->second, int64_t{cue->second} + length});
    }
  }
  return markers;
}

// As MoveLoops and ClipRegions decide: a loop keeps the frames start..end - 1 that stay, a region
// is clipped to the audio left.
MarkerFate FateOf(const Marker& marker, const AudioEdit& edit) {
  if (marker.kind == Marker::Kind::kCuePoint) return FateOf(marker.start, edit);
  const int64_t start = marker.start - edit.startCut;
  const int64_t end = marker.end - edit.startCut;
  const int64_t first = std::max<int64_t>(start, 0);
  const int64_t past = std::min<int64_t>(end, edit.frames);
  // For loops this is the test of MoveLoops with the end counted one further. With 1000 frames cut
  // and 500 left, a marker 1600..1900 becomes 600..900; past is 500, which is not beyond first at
  // 600, so it is removed.
  if (past <= first) return MarkerFate::kRemoved;
  if (first != start) return MarkerFate::kClampedToStart;
  if (past != end) return MarkerFate::kClampedToEnd;
  return edit.startCut == 0 ? MarkerFate::kKept : MarkerFate::kMoved;
}

void MoveCuePoints(std::vector<unsigned char>& cue, const AudioEdit& edit,
                   const std::set<uint32_t>& removed, MarkerMoves& moves) {
  if (!CuePointsFit(cue)) return;
  const uint32_t count = Get32(cue, 0);
  // The payload is rebuilt in a second vector, starting with the old count as a placeholder, so
  // that points can be dropped while the rest are still read from their old places.
  std::vector<unsigned char> kept(cue.begin(), cue.begin() + 4);
  uint32_t keptCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 4 + i * kCuePointBytes;
    if (removed.contains(Get32(cue, at))) {
      ++moves.cuePointsRemoved;
      continue;
    }
    kept.insert(kept.end(), cue.begin() + at, cue.begin() + at + kCuePointBytes);
    const size_t point = kept.size() - kCuePointBytes;
    const uint32_t position = Get32(kept, point + 4);
    const uint32_t offset = Get32(kept, point + 20);
    Put32(kept, point + 4, MovedPosition(position, edit));
    if (BytesAre(kept, point + 8, "data")) Put32(kept, point + 20, MovedPosition(offset, edit));
    // The old position alone decides about clamping. A point whose sample offset is the only thing
    // that changed is counted as moved.
    const MarkerFate fate = FateOf(position, edit);
    if (fate == MarkerFate::kClampedToStart || fate == MarkerFate::kClampedToEnd) {
      ++moves.cuePointsClamped;
      NoteClampedEnd(fate, moves);
    } else if (Get32(kept, point + 4) != position || Get32(kept, point + 20) != offset) {
      ++moves.cuePointsMoved;
    }
    ++keptCount;
  }
  // Whatever followed the points (a writer's slack) stays behind them.
  kept.insert(kept.end(), cue.begin() + 4 + count * kCuePointBytes, cue.end());
  Put32(kept, 0, keptCount);
  cue = std::move(kept);
}

std::set<uint32_t> MoveLoops(std::vector<unsigned char>& smpl, const AudioEdit& edit,
                             MarkerMoves& moves) {
  std::set<uint32_t> removed;
  if (smpl.size() < kSamplerHeaderBytes) return removed;
  const uint32_t count = Get32(smpl, kSamplerLoopCountAt);
  if ((smpl.size() - kSamplerHeaderBytes) / kSamplerLoopBytes < count) return removed;
  std::vector<unsigned char> kept(smpl.begin(), smpl.begin() + kSamplerHeaderBytes);
  uint32_t keptCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kSamplerHeaderBytes + i * kSamplerLoopBytes;
    // Start and end are both inclusive: the loop plays the frames start..end.
    const int64_t start = int64_t{Get32(smpl, at + 8)} - edit.startCut;
    const int64_t end = int64_t{Get32(smpl, at + 12)} - edit.startCut;
    const int64_t first = std::max<int64_t>(start, 0);
    // The end is inclusive, so the last frame allowed is one below the frame count. With no audio
    // left this is -1, which removes every loop.
    const int64_t last = std::min<int64_t>(end, edit.frames - 1);
    // With 1000 frames cut and 500 left, a loop 800..1200 becomes -200..200 and is clamped to
    // 0..200. A loop 100..900 becomes -900..-100, whose last frame lies before 0, so it is
    // removed.
    if (last < first) {
      removed.insert(Get32(smpl, at));
      ++moves.loopsRemoved;
      continue;
    }
    kept.insert(kept.end(), smpl.begin() + at, smpl.begin() + at + kSamplerLoopBytes);
    const size_t loop = kept.size() - kSamplerLoopBytes;
    if (first != start || last != end) {
      ++moves.loopsClamped;
      if (first != start) moves.clampedToStart = true;
      if (last != end) moves.clampedToEnd = true;
    } else if (edit.startCut != 0) {
      ++moves.loopsMoved;
    }
    Put32(kept, loop + 8, Narrow(first));
    Put32(kept, loop + 12, Narrow(last));
    ++keptCount;
  }
  // Bytes behind the loops stay behind them, and the loop count in the header is then set to the
  // loops kept.
  kept.insert(kept.end(), smpl.begin() + kSamplerHeaderBytes + count * kSamplerLoopBytes,
              smpl.end());
  Put32(kept, kSamplerLoopCountAt, keptCount);
  smpl = std::move(kept);
  return removed;
}

// Changes only the length inside an entry, so the entries keep their sizes and the places read at
// the start stay valid throughout the loop. The emptied entries themselves are left for
// RemoveLabels.
std::set<uint32_t> ClipRegions(std::vector<unsigned char>& adtl,
                               const std::map<uint32_t, uint32_t>& cueStarts, const AudioEdit& edit,
                               MarkerMoves& moves) {
  std::set<uint32_t> removed;
  const std::optional<std::vector<ListEntry>> entries = ListEntries(adtl);
  if (!entries) return removed;
  for (const ListEntry& entry : *entries) {
    if (!IdIs(entry.id, "ltxt") || entry.size < kLabelTextMinBytes) continue;
    const uint32_t name = Get32(adtl, entry.Payload());
    const uint32_t length = Get32(adtl, entry.Payload() + 4);
    const auto cue = cueStarts.find(name);
    if (cue == cueStarts.end() || length == 0) continue;
    const int64_t start = Clamp(int64_t{cue->second} - edit.startCut, edit.frames);
    // The sum is formed in 64 bits, so a region reaching past 32 bits does not wrap. A cue at 800
    // with length 400, after a cut of 1000 with 500 frames left, runs from 0 to 200 and gets the
    // length 200.
    const int64_t end = Clamp(int64_t{cue->second} + length - edit.startCut, edit.frames);
    if (end == start) {
      removed.insert(name);
      ++moves.regionsRemoved;
    } else if (end - start != length) {
      Put32(adtl, entry.Payload() + 4, Narrow(end - start));
      ++moves.regionsClipped;
    }
  }
  return removed;
}

void RemoveLabels(std::vector<unsigned char>& adtl, const std::set<uint32_t>& removed,
                  MarkerMoves& moves) {
  const std::optional<std::vector<ListEntry>> entries = ListEntries(adtl);
  if (!entries || removed.empty()) return;
  // From the last entry back, so that the places of the earlier ones hold.
  for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
    if (!IsLabelEntry(entry->id) || entry->size < 4) continue;
    if (!removed.contains(Get32(adtl, entry->Payload()))) continue;
    // An "ltxt" entry is erased without being counted as a label, since ClipRegions has already
    // counted the emptied regions.
    if (!IdIs(entry->id, "ltxt")) ++moves.labelsRemoved;
    adtl.erase(adtl.begin() + static_cast<std::ptrdiff_t>(entry->position),
               adtl.begin() + static_cast<std::ptrdiff_t>(entry->end));
  }
}

// The reference is the time of the first sample, so it grows by the cut where positions shrink. A
// cut of 0 or less, or a payload that ends before the field does, changes nothing.
void MoveBextTimeReference(std::vector<unsigned char>& bext, int64_t startCut, MarkerMoves& moves) {
  if (startCut <= 0 || bext.size() < kBextTimeReferenceAt + 8) return;
  const uint64_t reference = uint64_t{Get32(bext, kBextTimeReferenceAt)} |
                             uint64_t{Get32(bext, kBextTimeReferenceAt + 4)} << 32;
  // The low word is stored first. Adding in 64 bits carries between the words: a low word of
  // 0xFFFFFFF0 plus 0x20 leaves 0x10 and raises the high word by one.
  const uint64_t moved = reference + static_cast<uint64_t>(startCut);
  Put32(bext, kBextTimeReferenceAt, static_cast<uint32_t>(moved));
  Put32(bext, kBextTimeReferenceAt + 4, static_cast<uint32_t>(moved >> 32));
  ++moves.timeReferencesMoved;
}

void ClearBextLoudness(std::vector<unsigned char>& bext, MarkerMoves& moves) {
  if (!HoldsBextLoudness(bext)) return;
  for (size_t i = 0; i < kBextLoudnessFields; ++i) {
    Put16(bext, kBextLoudnessAt + 2 * i, kLoudnessUnknown);
  }
  moves.loudnessCleared = true;
}

bool HasBextLoudness(const std::vector<MetadataChunk>& chunks) {
  return std::any_of(chunks.begin(), chunks.end(), [](const MetadataChunk& chunk) {
    return IdIs(chunk.id, "bext") && HoldsBextLoudness(chunk.payload);
  });
}

void WriteBextLoudness(std::vector<unsigned char>& bext, const BextLoudness& loudness,
                       MarkerMoves& moves) {
  if (!HoldsBextLoudness(bext)) return;
  // The order here is the order of the fields in the chunk, two bytes each from 412 to 420, so it
  // must not be rearranged.
  const double fields[kBextLoudnessFields] = {loudness.integratedLufs, loudness.loudnessRange,
                                              loudness.maxTruePeak, loudness.maxMomentaryLufs,
                                              loudness.maxShortTermLufs};
  for (size_t i = 0; i < kBextLoudnessFields; ++i) {
    Put16(bext, kBextLoudnessAt + 2 * i, BextLoudnessField(fields[i]));
  }
  moves.loudnessWritten = true;
}

// Works on a copy of the text, because a new number may have more digits than the old one (999 to
// 1000) and lengthen the payload. Both pairs of tags may be present; together they count as one
// time reference moved.
void MoveIxmlTimeReferences(std::vector<unsigned char>& ixml, int64_t startCut,
                            MarkerMoves& moves) {
  if (startCut <= 0) return;
  std::string text(ixml.begin(), ixml.end());
  bool moved = MoveSplitCount(text, "BWF_TIME_REFERENCE_HIGH", "BWF_TIME_REFERENCE_LOW", startCut);
  // A statement of its own rather than one || expression, which would skip the second pair once
  // the first had moved.
  if (MoveSplitCount(text, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI",
                     "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", startCut)) {
    moved = true;
  }
  if (!moved) return;
  ixml.assign(text.begin(), text.end());
  ++moves.timeReferencesMoved;
}

void SetFactFrames(std::vector<unsigned char>& fact, int64_t frames) {
  if (fact.size() >= 4) Put32(fact, 0, Narrow(frames));
}

MarkerMoves MovePositions(std::vector<MetadataChunk>& chunks, const AudioEdit& edit) {
  MarkerMoves moves;
  std::map<uint32_t, uint32_t> cueStarts;
  // A pass of its own over all chunks, because a region may name a cue point from a chunk further
  // on, and MoveCuePoints later overwrites the old positions.
  for (const MetadataChunk& chunk : chunks) {
    if (IdIs(chunk.id, "cue ")) CollectCueStarts(chunk.payload, cueStarts);
  }
  std::set<uint32_t> emptyRegions;
  std::set<uint32_t> emptyLoops;
  // Loops and regions are settled in all chunks before any label or cue point is dropped, since
  // the chunks can come in any order and a LIST may precede the "smpl" chunk whose loops decide
  // about its labels.
  for (MetadataChunk& chunk : chunks) {
    if (IsAdtlList(chunk)) emptyRegions.merge(ClipRegions(chunk.payload, cueStarts, edit, moves));
    if (IdIs(chunk.id, "smpl")) emptyLoops.merge(MoveLoops(chunk.payload, edit, moves));
  }
  // An emptied region goes with its start; an emptied loop's labels go unless a cue point of
  // the same identifier stays to carry them.
  std::set<uint32_t> unlabelled = emptyRegions;
  for (const uint32_t loop : emptyLoops) {
    if (!cueStarts.contains(loop) || emptyRegions.contains(loop)) unlabelled.insert(loop);
  }
  for (MetadataChunk& chunk : chunks) {
    // Only emptied regions take their cue points along; a removed loop leaves a cue point of the
    // same identifier in place.
    if (IdIs(chunk.id, "cue ")) MoveCuePoints(chunk.payload, edit, emptyRegions, moves);
    if (IsAdtlList(chunk)) RemoveLabels(chunk.payload, unlabelled, moves);
    if (IdIs(chunk.id, "bext")) {
      MoveBextTimeReference(chunk.payload, edit.startCut, moves);
      // Loudness is touched only after a normalization; a cut alone keeps the stored values.
      if (edit.normalized && edit.loudness) {
        WriteBextLoudness(chunk.payload, *edit.loudness, moves);
      } else if (edit.normalized) {
        ClearBextLoudness(chunk.payload, moves);
      }
    }
    if (IdIs(chunk.id, "iXML")) MoveIxmlTimeReferences(chunk.payload, edit.startCut, moves);
  }
  return moves;
}

}  // namespace quorvel
