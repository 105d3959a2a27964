// SPDX-License-Identifier: MIT
#pragma once

namespace quorvel {

// The words of a file's report: what a run has done, or what a preview says a run would do.
// Each line is prefix + value + suffix (or the text alone).
struct ReportWording {
  const char* removedFromBeginning;  // after the duration
  const char* removedFromEnd;        // after the duration
  // The line after a cut that takes audio of another track: "Of it, " + the audio's duration +
  // this + "before a " (or "after a ") + the gap's duration + " silent gap, taken for ...".
  const char* remnantIs;
  const char* compactedPrefix;  // then the kilobytes, then recoveredSuffix
  const char* truncatedPrefix;  // then the kilobytes, then recoveredSuffix
  const char* recoveredSuffix;
  const char* alreadyCompacted;
  const char* normalizedPrefix;  // then the gain, then "dB)."
  const char* alreadyNormalized;
  const char* increasedPrefix;  // then the zero frames, then increasedSuffix
  const char* increasedSuffix;
  const char* alreadySectorSized;
  const char* changedTitle;    // appended to the entry's title when the plan changes the file
  const char* unchangedTitle;  // when it changes nothing
  // The line of the tags and markers: kept prefix, then the count; the verbs of what moved.
  const char* metadataKept;
  const char* metadataMoved;
  const char* metadataClamped;  // then the end
  const char* metadataShortened;
  const char* metadataRemoved;
  const char* metadataLoudness;
  const char* metadataRewritten;  // after the count of ReplayGain values
  // The line of the fades at the cuts: fadedPrefix, then " in over its first ..." and/or " out
  // over its last ...".
  const char* fadedPrefix;
  // The bext's loudness set to that of the normalized audio; ReplayGain values written (added,
  // or set to the audio's loudness), after their count.
  const char* metadataLoudnessWritten;
  const char* metadataTagsWritten;
  // The loudness lines: the reading before, then this, then after; a gain held back by the
  // true-peak ceiling; audio that has no loudness to normalize; an album's one gain; the true
  // peak that a peak normalization leaves over 0 dBTP.
  const char* loudnessBefore;
  const char* loudnessReached;
  const char* loudnessNotNormalized;
  const char* albumGainFor;
  const char* truePeakAfter;
  // What a run's summary says of the files whose cuts take a remnant of another track.
  const char* remnantFilesLose;
};

inline constexpr ReportWording kRunWording{
    " has been removed from the beginning.",
    " has been removed from the end.",
    " is audio ",
    "WAV has been compacted (",
    "WAV has been truncated (",
    "Kb recovered).",
    "WAV was already compacted.",
    "WAV has been normalized (volume changed by ",
    "WAV was already normalized.",
    "WAV size has been increased (",
    " zero-samples added).",
    "WAV size was already a multiple of Audio-CD sector size.",
    "Done.",
    "No silence found.",
    "Tags and markers kept (",
    " moved",
    " clamped to",
    " shortened",
    " removed",
    "the loudness marked unknown",
    " rewritten for the new level",
    "The audio has been faded",
    "the loudness set to the new level's",
    " written",
    " before, ",
    "Reached ",
    "Not normalized: ",
    " for all",
    "The true peak after normalization is ",
    "lost",
};

inline constexpr ReportWording kPreviewWording{
    " would be removed from the beginning.",
    " would be removed from the end.",
    " would be audio ",
    "WAV would be compacted (",
    "WAV would be truncated (",
    "Kb would be recovered).",
    "WAV is already compacted.",
    "WAV would be normalized (volume would change by ",
    "WAV is already normalized.",
    "WAV size would be increased (",
    " zero-samples would be added).",
    "WAV size is already a multiple of Audio-CD sector size.",
    "Preview - would be cleaned.",
    "Preview - No silence found.",
    "Tags and markers would be kept (",
    " would move",
    " would be clamped to",
    " would be shortened",
    " would be removed",
    "the loudness would be marked unknown",
    " would be rewritten for the new level",
    "The audio would be faded",
    "the loudness would be set to the new level's",
    " would be written",
    " now, ",
    "Would reach ",
    "Would not be normalized: ",
    " would serve all",
    "The true peak after normalization would be ",
    "would lose",
};

}  // namespace quorvel
