// SPDX-License-Identifier: MIT
#include "job/picture_markers.h"

#include <algorithm>
#include <optional>
#include <set>

namespace quorvel {
namespace {

// Picks the markers that touch the start or end window of a picture and pairs each with what the
// edit does to it. The removed regions are collected first, so that a cue point finds its region's
// fate wherever the two stand in the list. InWindow takes a cue point on either border, but a loop
// or region must reach inside: in a window of frames 100 to 150, a cue point at 150 counts and a
// region starting there doesn't.
bool InWindow(const Marker& marker, const std::optional<WindowPicture>& window) {
  if (!window) return false;
  const int64_t first = window->firstFrame;
  const int64_t past = first + window->length;
  if (marker.kind == Marker::Kind::kCuePoint) return marker.start >= first && marker.start <= past;
  return marker.start < past && marker.end > first;
}

PictureMarker::Kind KindOf(Marker::Kind kind) {
  switch (kind) {
    case Marker::Kind::kLoop:
      return PictureMarker::Kind::kLoop;
    case Marker::Kind::kRegion:
      return PictureMarker::Kind::kRegion;
    case Marker::Kind::kCuePoint:
      break;
  }
  return PictureMarker::Kind::kCuePoint;
}

// A marker that only moves is shown as kept, and both ways of clamping look the same.
PictureMarker::Fate ShownFate(MarkerFate fate) {
  switch (fate) {
    case MarkerFate::kClampedToStart:
    case MarkerFate::kClampedToEnd:
      return PictureMarker::Fate::kClamped;
    case MarkerFate::kRemoved:
      return PictureMarker::Fate::kRemoved;
    case MarkerFate::kKept:
    case MarkerFate::kMoved:
      break;
  }
  return PictureMarker::Fate::kKept;
}

}  // namespace

std::vector<PictureMarker> PictureMarkersOf(const std::vector<MetadataChunk>& chunks,
                                            const AudioEdit& edit, const EndsPicture& picture) {
  const std::vector<Marker> markers = MarkersOf(chunks);
  // A region with nothing left takes its cue point with it.
  std::set<uint32_t> removedRegions;
  // Regions outside the windows count too, as their cue point may still lie on a window's border.
  for (const Marker& marker : markers) {
    if (marker.kind == Marker::Kind::kRegion && FateOf(marker, edit) == MarkerFate::kRemoved) {
      removedRegions.insert(marker.id);
    }
  }
  std::vector<PictureMarker> shown;
  for (const Marker& marker : markers) {
    if (!InWindow(marker, picture.start) && !InWindow(marker, picture.end)) continue;
    const bool goesWithItsRegion =
        marker.kind == Marker::Kind::kCuePoint && removedRegions.contains(marker.id);
    shown.push_back(
        {KindOf(marker.kind),
         goesWithItsRegion ? PictureMarker::Fate::kRemoved : ShownFate(FateOf(marker, edit)),
         marker.start, marker.end});
  }
  return shown;
}

}  // namespace quorvel
