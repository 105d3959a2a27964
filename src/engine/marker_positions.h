// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/marker_moves.h"
#include "engine/metadata_chunks.h"

namespace quorvel {

// The loudness of audio as a version-2 bext chunk holds it (EBU Tech 3285): LUFS, LU and dBTP;
// minus infinity where it is not known.
struct BextLoudness {
  double integratedLufs;
  double loudnessRange;
  double maxTruePeak;
  double maxMomentaryLufs;
  double maxShortTermLufs;
};

// What an edit did to the audio, in frames: the positions that count samples follow it.
struct AudioEdit {
  int64_t startCut = 0;  // frames removed at the start
  int64_t frames = 0;    // frames of audio after the edit, appended zero frames included
  bool normalized = false;
  // The loudness of the normalized audio, when it was measured: a bext gets it in place of
  // "not known".
  std::optional<BextLoudness> loudness = std::nullopt;
};

// A metadata chunk's id and payload, as the moves read and change them.
struct MetadataChunk {
  ChunkId id{};
  std::vector<unsigned char> payload;
  bool operator==(const MetadataChunk&) const = default;
};

// A sample position after the edit: moved by the start cut, clamped to 0..frames.
uint32_t MovedPosition(uint32_t position, const AudioEdit& edit);

// What an edit does to a marker: keeps it where it is, moves it by the start cut, clamps it (or
// one end of it) to the start or the end of the audio left because its place is cut away, or
// removes it (a loop or region with nothing left).
enum class MarkerFate { kKept, kMoved, kClampedToStart, kClampedToEnd, kRemoved };
// The fate of a cue point at `position`.
MarkerFate FateOf(int64_t position, const AudioEdit& edit);

// A marker of a file as its chunks hold it, in frames of the audio before the edit.
struct Marker {
  enum class Kind { kCuePoint, kLoop, kRegion };
  Kind kind = Kind::kCuePoint;
  uint32_t id = 0;  // the cue point's, loop's or region's identifier (a region has its cue's)
  int64_t start = 0;
  int64_t end = 0;  // one past its last frame (a cue point: its position)
  bool operator==(const Marker&) const = default;
};
// The cue points ("cue "), the sampler loops ("smpl") and the labelled regions ("ltxt" entries of
// LIST "adtl", which start at their cue point) of the chunks, in that order; malformed chunks give
// none.
std::vector<Marker> MarkersOf(const std::vector<MetadataChunk>& chunks);
// The fate of a marker as the moves below give it: a loop or region is clamped when one of its
// ends is (to the start when its start is), removed when nothing of it is left.
MarkerFate FateOf(const Marker& marker, const AudioEdit& edit);

// Moves every position in `chunks` (the file's metadata chunks in file order) with the audio:
// cue points, sampler loops, labelled regions, the bext and iXML time references, and after a
// normalization sets a version-2 bext's loudness to the edit's (or marks it unknown without one). A
// loop or region with nothing left is removed with its labels; a payload too short or malformed for
// its fields stays as it is.
MarkerMoves MovePositions(std::vector<MetadataChunk>& chunks, const AudioEdit& edit);

// The single moves, each on one payload.
// "cue ": dwPosition of every point, dwSampleOffset of the points in "data"; the points named in
// `removed` are dropped.
void MoveCuePoints(std::vector<unsigned char>& cue, const AudioEdit& edit,
                   const std::set<uint32_t>& removed, MarkerMoves& moves);
// "smpl": loop starts and ends; returns the identifiers of the loops removed.
std::set<uint32_t> MoveLoops(std::vector<unsigned char>& smpl, const AudioEdit& edit,
                             MarkerMoves& moves);
// LIST "adtl": clips each "ltxt" region to the audio after the edit; a region starts at the old
// position of the cue point it names (`cueStarts`: identifier to position). Returns the
// identifiers of the regions with nothing left.
std::set<uint32_t> ClipRegions(std::vector<unsigned char>& adtl,
                               const std::map<uint32_t, uint32_t>& cueStarts, const AudioEdit& edit,
                               MarkerMoves& moves);
// LIST "adtl": drops the labels, notes and regions of the identifiers in `removed`.
void RemoveLabels(std::vector<unsigned char>& adtl, const std::set<uint32_t>& removed,
                  MarkerMoves& moves);
void MoveBextTimeReference(std::vector<unsigned char>& bext, int64_t startCut, MarkerMoves& moves);
void ClearBextLoudness(std::vector<unsigned char>& bext, MarkerMoves& moves);
// Each field an int16 of round(100 x value), 0x7FFF for a value not known (or out of its range).
void WriteBextLoudness(std::vector<unsigned char>& bext, const BextLoudness& loudness,
                       MarkerMoves& moves);
// Whether the chunks hold a version-2 bext chunk with its loudness fields.
bool HasBextLoudness(const std::vector<MetadataChunk>& chunks);
void MoveIxmlTimeReferences(std::vector<unsigned char>& ixml, int64_t startCut, MarkerMoves& moves);
// "fact": the frame count of the edited audio (0xFFFFFFFF where 32 bits don't hold it).
void SetFactFrames(std::vector<unsigned char>& fact, int64_t frames);

}  // namespace quorvel
