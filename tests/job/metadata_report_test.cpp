// SPDX-License-Identifier: MIT
// The report's line of the tags and markers: what moved with the audio, what the cut clamped to
// an end of it, and what went, in the words of a run and of a preview.

#include "job/metadata_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Checks the one-line report on tags and markers against exact sentences. Each table row holds
// marker counts, chunk count and start cut with two expected texts, one for a finished run and one
// for a preview. The test copies a row into a fresh summary and formats it twice, changing only
// the wording, so both texts must tell the same numbers. Rows are filled by designated
// initializers, which must follow the order of the fields here.
struct LineCase {
  const char* name;
  int32_t chunks = 2;
  // Counted in frames, and shown as a time only where markers moved: the rows that only clamp or
  // remove keep this cut, yet their text has no "1.00s".
  int64_t startCut = 44100;  // 1.00s at 44.1 kHz
  MarkerMoves moves;
  // Neither text has a default, so a row that leaves one out compares against a null pointer.
  const char* run;
  const char* preview;
};

// The clamped kind is left out only when it repeats the sole kind that moved: "3 cue points moved
// by 1.00s, 2 clamped", but "1 loop clamped" after moved cue points.
TEST(MetadataReport, MovedClampedAndRemovedMarkersAreToldApart) {
  const std::vector<LineCase> cases = {
      {.name = "moved, and clamped to both ends",
       .moves = {.cuePointsMoved = 3,
                 .cuePointsClamped = 2,
                 .clampedToStart = true,
                 .clampedToEnd = true},
       .run =
           "Tags and markers kept (2 chunks): 3 cue points moved by 1.00s, 2 clamped to the ends.",
       .preview = "Tags and markers would be kept (2 chunks): 3 cue points would move by 1.00s, 2 "
                  "would be clamped to the ends."},
      {.name = "other kinds moved: the clamped kind is named",
       .moves = {.cuePointsMoved = 1,
                 .cuePointsClamped = 1,
                 .timeReferencesMoved = 1,
                 .clampedToEnd = true},
       .run = "Tags and markers kept (2 chunks): 1 cue point and 1 time reference moved by 1.00s, "
              "1 cue point clamped to the end.",
       .preview = "Tags and markers would be kept (2 chunks): 1 cue point and 1 time reference "
                  "would move by 1.00s, 1 cue point would be clamped to the end."},
      {.name = "a loop clamped to the start after cue points moved",
       .moves = {.cuePointsMoved = 2, .loopsClamped = 1, .clampedToStart = true},
       .run = "Tags and markers kept (2 chunks): 2 cue points moved by 1.00s, 1 loop clamped to "
              "the start.",
       .preview = "Tags and markers would be kept (2 chunks): 2 cue points would move by 1.00s, 1 "
                  "loop would be clamped to the start."},
      {.name = "nothing cut at the start: only the clamp",
       .chunks = 1,
       .startCut = 0,
       .moves = {.cuePointsClamped = 2, .clampedToEnd = true},
       .run = "Tags and markers kept (1 chunk): 2 cue points clamped to the end.",
       .preview = "Tags and markers would be kept (1 chunk): 2 cue points would be clamped to the "
                  "end."},
      {.name = "clamped and removed",
       .moves = {.cuePointsClamped = 1, .loopsRemoved = 1, .clampedToStart = true},
       .run = "Tags and markers kept (2 chunks): 1 cue point clamped to the start; 1 loop removed.",
       .preview = "Tags and markers would be kept (2 chunks): 1 cue point would be clamped to the "
                  "start; 1 loop would be removed."},
      {.name = "nothing moved",
       .moves = {},
       .run = "Tags and markers kept (2 chunks).",
       .preview = "Tags and markers would be kept (2 chunks)."},
  };
  for (const LineCase& c : cases) {
    MetadataSummary summary;
    summary.chunks = c.chunks;
    summary.startCut = c.startCut;
    // Matches the default cut, so 44100 / 44100 gives the 1.00s in the texts.
    summary.sampleRate = 44100;
    summary.moves = c.moves;
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    EXPECT_EQ(MetadataReportLine(summary, kRunWording), c.run) << c.name;
    EXPECT_EQ(MetadataReportLine(summary, kPreviewWording), c.preview) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
