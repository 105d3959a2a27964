// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/sample_format.h"
#include "engine/wav_types.h"
#include "job/dither_hint.h"
#include "job/edit_plan.h"
#include "job/ends_picture.h"
#include "job/floor_hint.h"
#include "job/loudness_facts.h"
#include "job/metadata_summary.h"

namespace quorvel {

// One decision of a plan: asked for by the settings, and due when the file needs it.
struct PlanStep {
  bool requested = false;
  bool due = false;

  bool operator==(const PlanStep&) const = default;
};

// Audio of another track that a cut takes beside the silence (the remnant rule), and the silent
// gap the search took for the one between the tracks; no audio: the cut takes only silence.
struct RemnantCut {
  int32_t audioFrames = 0;
  int32_t gapFrames = 0;
  int64_t audioStart = 0;  // the audio frame where it begins

  bool operator==(const RemnantCut&) const = default;
};

// Everything the analysis of one file decided, once: its report, its edit, its preview and the
// front ends' results are all read off this and never worked out again.
struct TrimPlan {
  // The file as the analysis found it.
  SampleFormat format = kCdFormat;
  uint32_t sampleRate = kFramesPerSecond;
  int64_t frames = 0;  // frames of the audio as opened

  // The cuts of the silence search.
  int32_t startCut = 0;  // frames to drop at the start
  int64_t endPos = 0;    // end of the kept audio (exclusive frame index)
  // The cut lies on the inner edge of its scan window: silence may go on beyond it.
  bool startCutFillsWindow = false;
  bool endCutFillsWindow = false;
  // What of the cuts is audio of the neighbouring tracks, at the start and at the end.
  RemnantCut startRemnant;
  RemnantCut endRemnant;

  // The decisions, in the order of the report.
  PlanStep compaction;
  int64_t compactedBytes = 0;  // recovered by compaction: the header's excess and the start cut
  PlanStep truncation;
  int64_t truncatedBytes = 0;  // recovered by truncation: what follows the audio and the end cut
  PlanStep normalization;
  double gainDb = 0.0;  // the volume change of a due normalization
  // The loudness of the kept audio (a loudness normalization, or ReplayGain tags to write), the
  // album whose gain the plan shares, and a peak normalization's look at the true peak.
  LoudnessFacts loudness;
  AlbumFacts album;
  TruePeakCheck truePeakCheck;
  bool paddingRequested = false;
  bool sectorsRequested = false;  // padding to whole CD sectors (Track2352)
  int32_t padFrames = 0;  // zero frames to append: the end silence, then up to a whole sector

  // No cut, compaction, normalization or padding (a truncation alone changes nothing).
  bool nothingChanged = true;
  // The edit writes the file: a change above, or with nothing changed a truncation, ReplayGain
  // tags to write, or a CD-style header that its commit corrects.
  bool writesFile = false;
  EditPlan edit;             // what the edit writes once the cuts are made
  EndsPicture ends;          // both ends as the search saw them, when the host draws them
  DitherHint ditherHint;     // analog silence where the ends hold only dithered or noisy silence
  FloorHints floorHint;      // the level that trims an end whose noise lies above the level
  MetadataSummary metadata;  // the tags and markers the edit keeps, and what of them it moves

  int64_t EndCut() const { return frames - endPos; }
  int64_t FramesAfter() const { return endPos - startCut + padFrames; }
  // A cut takes audio that is not silence.
  bool TakesRemnant() const { return startRemnant.audioFrames > 0 || endRemnant.audioFrames > 0; }
  bool operator==(const TrimPlan&) const = default;
};

}  // namespace quorvel
