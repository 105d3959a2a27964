// SPDX-License-Identifier: MIT
// The report is read off the plan alone: each line only when the plan says so, in a fixed order,
// in the words of a run or of a preview.

#include "job/report_lines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Lines = std::vector<std::string>;

// One text for both wordings, because it states a fact about the file and not something the edit
// did or would do.
constexpr const char* kNoSectors =
    "This is no CD audio (44.1 kHz 16-bit stereo): its padding to whole blocks of 588 frames makes "
    "no CD sectors.";

// A plan of 10 s at 44100 Hz that changes nothing and asks for nothing.
TrimPlan QuietPlan() {
  TrimPlan plan;
  // 441000 frames are 10 s at the plan's default rate. The rate and the format are left at their
  // defaults, which count as CD audio in the sector cases below.
  plan.frames = 441000;
  // The end position must be moved along with the length: the frames between it and the end are
  // reported as cut from the end.
  plan.endPos = plan.frames;
  return plan;
}

// A change to a quiet plan and the complete lists of lines expected from it. The lists are
// compared whole, so a line too many or in another place fails as well.
struct ReportCase {
  const char* name;
  std::function<void(TrimPlan&)> adjust;
  Lines run;
  Lines preview;
};

TEST(ReportLines, EachLineOnlyWhenThePlanSaysSoInItsOrder) {
  // The decimal sign of the C number functions follows the locale; a comma would break every
  // expected text with a fraction.
  std::setlocale(LC_NUMERIC, "C");
  // The plans are filled in by hand and their fields need not agree with each other, since the
  // report writes what it is given and plans nothing anew.
  const ReportCase cases[] = {
      {"nothing asked, nothing due", [](TrimPlan&) {}, {}, {}},
      {"compaction asked but not due, truncation asked but not due",
       [](TrimPlan& p) {
         // Asked but not due gives a line for the compaction and none for the truncation.
         p.compaction.requested = true;
         p.truncation.requested = true;
       },
       {"WAV was already compacted."},
       {"WAV is already compacted."}},
      {"every line, in the report's order",
       [](TrimPlan& p) {
         // 3200 / 44100 is 0.0726 s, written as 0.07.
         p.startCut = 3200;
         // The audio frames, then the frames of the gap. Both lie within the 3200 of the cut, so
         // the line begins with "Of it". 200 frames are 0.0045 s and show as 0.00s; the sample
         // count keeps them visible.
         p.startRemnant = {2000, 200};
         // The flag alone brings the advice to run again, which reads the same in a run and in a
         // preview.
         p.startCutFillsWindow = true;
         // The cut at the end has no field of its own: it is frames - endPos, here 500.
         p.endPos = p.frames - 500;
         p.endRemnant = {300, 88};
         p.endCutFillsWindow = true;
         // The pair is requested and due. Both have to be true for the line that says it was done.
         p.compaction = {true, true};
         // 12800 / 1024 = 12.5. This is also 3200 frames of 4 bytes, the size of the cut at the
         // start.
         p.compactedBytes = 12800;
         p.truncation = {true, true};
         p.truncatedBytes = 2048;
         p.normalization = {true, true};
         p.gainDb = 3.54;
         // Sectors are not requested here, so no line about CD sectors follows the padding line.
         p.paddingRequested = true;
         p.padFrames = 188;
       },
       {"0.07s (3200 samples) has been removed from the beginning.",
        "Of it, 0.05s (2000 samples) is audio before a 0.00s (200 samples) silent gap, taken for "
        "the end of another track.",
        "Initial digital silence duration exceeds the scan length - run again to remove further "
        "silence.",
        "0.01s (500 samples) has been removed from the end.",
        "Of it, 0.01s (300 samples) is audio after a 0.00s (88 samples) silent gap, taken for the "
        "start of another track.",
        "Final digital silence duration exceeds the scan length - run again to remove further "
        "silence.",
        "WAV has been compacted (12.5Kb recovered).", "WAV has been truncated (2.0Kb recovered).",
        "WAV has been normalized (volume changed by +3.5dB).",
        "WAV size has been increased (188 zero-samples added)."},
       {"0.07s (3200 samples) would be removed from the beginning.",
        "Of it, 0.05s (2000 samples) would be audio before a 0.00s (200 samples) silent gap, "
        "taken for the end of another track.",
        "Initial digital silence duration exceeds the scan length - run again to remove further "
        "silence.",
        "0.01s (500 samples) would be removed from the end.",
        "Of it, 0.01s (300 samples) would be audio after a 0.00s (88 samples) silent gap, taken "
        "for the start of another track.",
        "Final digital silence duration exceeds the scan length - run again to remove further "
        "silence.",
        "WAV would be compacted (12.5Kb would be recovered).",
        "WAV would be truncated (2.0Kb would be recovered).",
        "WAV would be normalized (volume would change by +3.5dB).",
        "WAV size would be increased (188 zero-samples would be added)."}},
      {"normalization and padding asked, neither due; a negative gain is not shown",
       [](TrimPlan& p) {
         p.normalization.requested = true;
         // A gain is written only when the normalization is due, so this value must not show up in
         // either text.
         p.gainDb = -1.2;
         // padFrames stays 0, and a requested padding with nothing to add becomes the line about a
         // size that is already a multiple.
         p.paddingRequested = true;
       },
       {"WAV was already normalized.", "WAV size was already a multiple of Audio-CD sector size."},
       {"WAV is already normalized.", "WAV size is already a multiple of Audio-CD sector size."}},
      {"a negative gain carries its sign; durations at the file's rate",
       [](TrimPlan& p) {
         // 8000 frames are 1.00 s at this rate; a report that assumed 44100 Hz would say 0.18s.
         p.sampleRate = 8000;
         p.startCut = 8000;
         p.normalization = {true, true};
         // A tie that a double holds exactly. It must go away from zero to -1.3, where the usual
         // rounding of printf would go to the even digit and write -1.2.
         p.gainDb = -1.25;
       },
       {"1.00s (8000 samples) has been removed from the beginning.",
        "WAV has been normalized (volume changed by -1.3dB)."},
       {"1.00s (8000 samples) would be removed from the beginning.",
        "WAV would be normalized (volume would change by -1.3dB)."}},
      // Padding to whole sectors of a file that is no CD audio (another rate, size or channel
      // count): a line of our own after the padding line; none for CD audio or end silence alone.
      {"sectors of a 24-bit file",
       [](TrimPlan& p) {
         // 3 bytes per sample and 2 channels: here the sample size alone rules out CD audio.
         p.format = {SampleKind::kSignedInt, 3, 2};
         p.paddingRequested = true;
         // This flag, and not the padding by itself, allows the line about sectors. The padding is
         // still carried out and reported first.
         p.sectorsRequested = true;
         p.padFrames = 100;
       },
       {"WAV size has been increased (100 zero-samples added).", kNoSectors},
       {"WAV size would be increased (100 zero-samples would be added).", kNoSectors}},
      {"sectors of 16-bit stereo at 48 kHz, already whole",
       [](TrimPlan& p) {
         // 16-bit stereo as on a CD, with only the rate different. The line comes even when there
         // is nothing to pad.
         p.sampleRate = 48000;
         p.paddingRequested = true;
         p.sectorsRequested = true;
       },
       {"WAV size was already a multiple of Audio-CD sector size.", kNoSectors},
       {"WAV size is already a multiple of Audio-CD sector size.", kNoSectors}},
      {"sectors of mono",
       [](TrimPlan& p) {
         // 2 bytes per sample and 1 channel at the default rate, so that the channel count is the
         // only difference.
         p.format = {SampleKind::kSignedInt, 2, 1};
         p.paddingRequested = true;
         p.sectorsRequested = true;
       },
       {"WAV size was already a multiple of Audio-CD sector size.", kNoSectors},
       {"WAV size is already a multiple of Audio-CD sector size.", kNoSectors}},
      {"sectors of CD audio",
       [](TrimPlan& p) {
         // Format and rate keep their defaults of 16-bit stereo at 44100 Hz, so the padding line
         // stands alone.
         p.paddingRequested = true;
         p.sectorsRequested = true;
       },
       {"WAV size was already a multiple of Audio-CD sector size."},
       {"WAV size is already a multiple of Audio-CD sector size."}},
      {"end silence alone in a 24-bit file",
       [](TrimPlan& p) {
         p.format = {SampleKind::kSignedInt, 3, 2};
         // Padding without sectorsRequested: the file is no CD audio, but nobody asked for
         // sectors, so there is nothing to explain.
         p.paddingRequested = true;
         p.padFrames = 4410;
       },
       {"WAV size has been increased (4410 zero-samples added)."},
       {"WAV size would be increased (4410 zero-samples would be added)."}},
      // The fades: after the padding; milliseconds at the file's rate with one decimal.
      {"fades",
       [](TrimPlan& p) {
         p.sampleRate = 96000;
         p.startCut = 960;
         p.endPos = p.frames - 960;
         // Fade in, then fade out, in frames. At 96 frames per millisecond 192 are 2.0 ms and 48
         // are 0.5 ms; at 44100 Hz the first would read 4.4 ms.
         p.edit.fade = {192, 48};
       },
       {"0.01s (960 samples) has been removed from the beginning.",
        "0.01s (960 samples) has been removed from the end.",
        "The audio has been faded in over its first 2.0 ms (192 samples) and out over its last "
        "0.5 ms (48 samples)."},
       {"0.01s (960 samples) would be removed from the beginning.",
        "0.01s (960 samples) would be removed from the end.",
        "The audio would be faded in over its first 2.0 ms (192 samples) and out over its last "
        "0.5 ms (48 samples)."}},
  };
  for (const ReportCase& c : cases) {
    // A fresh plan for each case, so that no field set by one case reaches the next.
    TrimPlan plan = QuietPlan();
    c.adjust(plan);
    EXPECT_EQ(ReportLines(plan, kRunWording), c.run) << c.name;
    // The same plan in the other wording: the two may differ in their words but not in the facts.
    EXPECT_EQ(ReportLines(plan, kPreviewWording), c.preview) << c.name;
  }
}

// A loudness normalization's plan: -20.46 LUFS and -6.26 dBTP, brought to -16 LUFS by +4.45 dB.
void Loud(TrimPlan& p, bool due) {
  p.normalization = {true, due};
  // Without a due normalization the gain is 0, which leaves the values after equal to those
  // before.
  p.gainDb = due ? 4.45 : 0.0;
  LoudnessFacts& f = p.loudness;
  f.measured = true;
  f.measurable = true;
  f.normalizing = true;
  f.targetLufs = -16;
  f.ceilingDbtp = -1.0;
  f.lufsBefore = -20.46;
  f.truePeakBefore = -6.26;
  // Needs the gain and the values before to be set already. -20.46 + 4.45 = -16.01 and -6.26 +
  // 4.45 = -1.81, written as -16.0 and -1.8. A case that changes one of the inputs after calling
  // Loud does not change these sums.
  f.lufsAfter = f.lufsBefore + p.gainDb;
  f.truePeakAfter = f.truePeakBefore + p.gainDb;
}

TEST(ReportLines, TheLoudnessLinesFollowTheNormalizationLine) {
  std::setlocale(LC_NUMERIC, "C");
  // Each case starts from Loud and then bends single facts, so the order matters: Loud would
  // overwrite a target or a ceiling set before it.
  const ReportCase cases[] = {
      {"brought to the target",
       [](TrimPlan& p) { Loud(p, true); },
       {"WAV has been normalized (volume changed by +4.5dB).",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP before, -16.0 LUFS and -1.8 dBTP after, for "
        "the target of -16 LUFS (podcasts, stereo)."},
       {"WAV would be normalized (volume would change by +4.5dB).",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP now, -16.0 LUFS and -1.8 dBTP after, for "
        "the target of -16 LUFS (podcasts, stereo)."}},
      {"held back by the ceiling",
       [](TrimPlan& p) {
         Loud(p, true);
         // The target also picks the words in brackets: -14 is named as streaming, -16 as podcasts
         // in stereo.
         p.loudness.targetLufs = -14;
         // The flag decides on the ceiling line. The report does not compare the -1.8 dBTP after
         // the gain with the ceiling of -1.0 itself.
         p.loudness.ceilingLimited = true;
       },
       {"WAV has been normalized (volume changed by +4.5dB).",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP before, -16.0 LUFS and -1.8 dBTP after, for "
        "the target of -14 LUFS (streaming).",
        "Reached -16.0 LUFS: the true-peak ceiling of -1.0 dBTP allows no more."},
       {"WAV would be normalized (volume would change by +4.5dB).",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP now, -16.0 LUFS and -1.8 dBTP after, for "
        "the target of -14 LUFS (streaming).",
        "Would reach -16.0 LUFS: the true-peak ceiling of -1.0 dBTP allows no more."}},
      {"within the tolerance",
       [](TrimPlan& p) {
         Loud(p, false);
         // 0.46 LU from the measured -20.46, so inside the 0.5 LU that the line names.
         p.loudness.targetLufs = -20;
       },
       {"WAV was already normalized.",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP: within 0.5 LU of the target of -20 LUFS."},
       {"WAV is already normalized.",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP: within 0.5 LU of the target of -20 LUFS."}},
      {"kept from the target by the ceiling, a positive true peak with its sign",
       [](TrimPlan& p) {
         Loud(p, false);
         // Written as +0.3: the tie goes away from zero, and a level above 0 gets its plus sign.
         p.loudness.truePeakBefore = 0.25;
         p.loudness.ceilingDbtp = -0.1;
         // With no gain due this flag chooses the explanation: the ceiling is named in place of
         // the tolerance. The target is still -16, which is 4.46 LU away.
         p.loudness.ceilingLimited = true;
       },
       {"WAV was already normalized.",
        "Loudness -20.5 LUFS and true peak +0.3 dBTP: the true-peak ceiling of -0.1 dBTP allows "
        "no more."},
       {"WAV is already normalized.",
        "Loudness -20.5 LUFS and true peak +0.3 dBTP: the true-peak ceiling of -0.1 dBTP allows "
        "no more."}},
      {"nothing to measure: no line that it is already normalized",
       [](TrimPlan& p) {
         Loud(p, false);
         // Turns the whole report into one line. The levels in the plan are not written, and
         // neither is the normalization line, although a normalization was requested.
         p.loudness.measurable = false;
       },
       {"Not normalized: nothing of the audio reaches the loudness gates (silence, or less than "
        "0.4 s of sound)."},
       {"Would not be normalized: nothing of the audio reaches the loudness gates (silence, or "
        "less than 0.4 s of sound)."}},
      {"an album's file, one left out",
       [](TrimPlan& p) {
         Loud(p, true);
         // For a member of an album the file's own loudness line ends without a target, since the
         // gain was chosen for all files together. byLoudness adds the common loudness and gives
         // the peak in dBTP, and needed brings the part about the one gain.
         p.album = {.member = true,
                    .byLoudness = true,
                    .files = 12,
                    .leftOut = 1,
                    .lufs = -20.46,
                    .peakDb = -3.06,
                    .gainDb = 4.45,
                    .needed = true};
       },
       {"WAV has been normalized (volume changed by +4.5dB).",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP before, -16.0 LUFS and -1.8 dBTP after.",
        "Album of 12 files: loudness -20.5 LUFS together, highest true peak -3.1 dBTP, one gain of "
        "+4.5dB for all; 1 file left out."},
       {"WAV would be normalized (volume would change by +4.5dB).",
        "Loudness -20.5 LUFS and true peak -6.3 dBTP now, -16.0 LUFS and -1.8 dBTP after.",
        "Album of 12 files: loudness -20.5 LUFS together, highest true peak -3.1 dBTP, one gain of "
        "+4.5dB would serve all; 1 file left out."}},
      {"a peak album already at its level",
       [](TrimPlan& p) {
         p.normalization.requested = true;
         // byLoudness, leftOut and needed keep their defaults: the peak is in dBFS, no file is
         // mentioned as left out, and the line ends with "already at the level". A count of 1
         // takes the singular "file".
         p.album = {.member = true, .files = 1, .peakDb = -0.1};
       },
       {"WAV was already normalized.",
        "Album of 1 file: highest peak -0.1 dBFS, already at the level."},
       {"WAV is already normalized.",
        "Album of 1 file: highest peak -0.1 dBFS, already at the level."}},
  };
  for (const ReportCase& c : cases) {
    // As above, every case bends a plan of its own.
    TrimPlan plan = QuietPlan();
    c.adjust(plan);
    EXPECT_EQ(ReportLines(plan, kRunWording), c.run) << c.name;
    EXPECT_EQ(ReportLines(plan, kPreviewWording), c.preview) << c.name;
  }
}

// A size and a gain with the text expected for each. The two are unrelated and share a row only so
// that one plan tests both.
struct AmountCase {
  int64_t bytes;
  double gainDb;
  std::string kilobytes;  // as the lines write them
  std::string gain;
};

// Kilobytes are bytes / 1024 and gains are decibels, both with one decimal and halves rounded away
// from zero; a gain above 0 carries a "+".
TEST(ReportLines, AmountsHaveOneDecimalWithHalvesAwayFromZero) {
  std::setlocale(LC_NUMERIC, "C");
  // 256, 2304 and 32000 bytes are exactly 0.25, 2.25 and 31.25 Kb. These are true ties in binary,
  // and rounding to the even digit would give 0.2, 2.2 and 31.2. With 2 bytes the amount rounds to
  // 0.0 and the line is written all the same.
  const AmountCase cases[] = {
      {.bytes = 2, .gainDb = 90.309, .kilobytes = "0.0", .gain = "+90.3"},
      {.bytes = 256, .gainDb = 6.0206, .kilobytes = "0.3", .gain = "+6.0"},   // 0.25
      {.bytes = 2304, .gainDb = 4.2875, .kilobytes = "2.3", .gain = "+4.3"},  // 2.25
      {.bytes = 32000, .gainDb = -1.2, .kilobytes = "31.3", .gain = "-1.2"},  // 31.25
      {.bytes = 352768, .gainDb = -30.0, .kilobytes = "344.5", .gain = "-30.0"},
  };
  for (const AmountCase& c : cases) {
    TrimPlan plan = QuietPlan();
    // endPos stays at the end of the file, so no line about removed audio joins the two under
    // test: the truncation line depends on its own pair and byte count.
    plan.truncation = {true, true};
    plan.truncatedBytes = c.bytes;
    plan.normalization = {true, true};
    plan.gainDb = c.gainDb;
    // The expected list stands in parentheses because the macro would otherwise split it at the
    // comma between its braces.
    EXPECT_EQ(ReportLines(plan, kRunWording),
              (Lines{"WAV has been truncated (" + c.kilobytes + "Kb recovered).",
                     "WAV has been normalized (volume changed by " + c.gain + "dB)."}))
        << c.bytes;
  }
}

}  // namespace
}  // namespace quorvel
