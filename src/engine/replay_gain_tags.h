// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/marker_positions.h"
#include "engine/sample_format.h"
#include "engine/tag_fields.h"

namespace quorvel {

// A change of the audio's level: the gain applied, and the peak that the scaled audio reaches
// (1.0 is full scale, as ReplayGain counts it: 2^(B-1) for B-bit integers).
struct LevelChange {
  double gainDb = 0.0;
  double peakAfter = 0.0;
};

// What becomes of a ReplayGain field (REPLAYGAIN_*, in any case) once the audio's level changed,
// so that a player that applies it still plays the file at the level it played before: a track
// or album gain goes down by the gain applied; a track or album peak is scaled by the gain (a
// true peak stays one), and is at least the new peak of the audio. The number's text is written
// again (gains with a sign and 2 decimals, peaks with 6), whatever stood before or after it ("+3.00
// dB": " dB") stays. A gain or peak whose value is no number goes; any other field stays as it is
// (the reference loudness, the loudness ranges: a gain does not change them).
FieldChange ReplayGainChange(std::string_view name, std::string_view value,
                             const LevelChange& change);

// Rewrites the ReplayGain fields of the tags among `chunks` by ReplayGainChange: the user text
// frames of an "id3 " (or "ID3 ") chunk's ID3v2 tag, the "NAME=value" lines of a LIST/INFO
// chunk and the elements of an iXML chunk. Every other byte of the chunks stays as it is.
FieldEdits RewriteReplayGain(std::vector<MetadataChunk>& chunks, const LevelChange& change);

// The reference loudness of ReplayGain 2.0: a track gain brings the audio there.
inline constexpr double kReplayGainReferenceLufs = -18.0;

// The ReplayGain 2.0 values of audio: its track gain and peak, and its album's where it is one
// file of an album.
struct ReplayGainValues {
  double trackGainDb = 0.0;
  double trackPeak = 0.0;
  bool album = false;
  double albumGainDb = 0.0;
  double albumPeak = 0.0;
  // One step of the audio's samples on ReplayGain's scale (0 for floats): a true peak measured
  // again after a scaling that rounded every sample may lie a step or two off the one predicted.
  double peakStep = 0.0;
};

// What writing ReplayGain tags did: the fields given a new value (or added); whether the file got
// an "id3 " chunk of its own; whether its id3 tag is one that is not edited (another version, a
// CRC, frames that do not add up), so that nothing was written.
struct TagWrite {
  FieldEdits edits;
  bool chunkAdded = false;
  bool unwritable = false;
};

// Writes the values as ReplayGain 2.0 fields (REPLAYGAIN_TRACK_GAIN "-6.54 dB", ..._PEAK
// "0.988553", and the album's) into the first "id3 " (or "ID3 ") chunk among `chunks`: a field
// its tag holds (in any case) gets the value (one within 0.02 dB, a peak within 0.0005 or two
// sample steps, of it stays as it stands, so that a second run of what the first made changes
// nothing), one it lacks
// is added as a user text frame. Without
// such a chunk, an "id3 " chunk with a new ID3v2.4 tag of the fields is added after the others.
TagWrite WriteReplayGainTags(std::vector<MetadataChunk>& chunks, const ReplayGainValues& values);

// The peak as ReplayGain counts it (1.0: full scale) that the scaling of a normalization leaves:
// integers of the range `low`..`high` scaled by gain / 8192 and rounded down (as the level pass
// does), floats of the largest magnitude `floatPeak` scaled by `floatGain` and rounded to the
// file's float size.
double PeakAfterGain(const SampleFormat& format, int64_t low, int64_t high, int64_t gain,
                     double floatPeak, double floatGain);

}  // namespace quorvel
