// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "job/batch_events.h"
#include "job/file_report.h"
#include "job/files_left.h"
#include "job/outcome_counts.h"
#include "job/report_wording.h"

namespace quorvel {

// The wording module: every sentence of the processing log, written from the facts of the job's
// reports, for the log, the console, the window, the JSON report and the preview alike. Its parts:
// this file (the entries: titles, the order of their lines, the batch's entries), report_lines
// and report_wording.h (the plan's lines, in the words of a run or of a preview),
// metadata_report (the line of the tags and markers), refusal_text (refusals and the line of our
// own under them) and recovery_text (interrupted edits). No one else writes a sentence of the log
// or composes a title.

// A log entry as text: its title, and its detail lines in order.
struct LogEntryText {
  std::string title;
  std::vector<std::string> details;

  bool operator==(const LogEntryText&) const = default;
};

// The text with its first letter in upper case: a reason that begins a line.
std::string Capitalized(std::string text);

// The name a file's log entry carries: the part of the path after its last "/".
std::string LogNameOfPath(const std::string& path);

// The name of a report's entry, its first title: the file's name ("a.wav"), a dropped folder's,
// or what keeps the journal folder from being used.
std::string EntryNameOf(const FileReport& report);

// The entry of a report as far as it goes: its name, and once it is finished " - " and how it
// ended ("a.wav - Done.", "b.wav - Not a PCM WAV file!", "c.wav - Disk full"); its lines in their
// fixed order: the interrupted edits met at the intake, the plan, what stopped the edit, the
// line under a refusal, and the note of a parallel batch's file written after an error. The lines
// of a later stage of a report only ever follow those of an earlier one.
LogEntryText EntryTextOf(const FileReport& report);

// Why a file was refused, or its interrupted edit left as it was, as its entry gives it (the
// text of the results); empty for any other report.
std::string ReasonOf(const FileReport& report);

// The entry a batch of the command line starts with ("Batch processing *.wav", and the line of
// its options); none for --open.
std::vector<LogEntryText> BatchEntries(const BatchStart& start);
// The entry a batch ends with: "No files matching - batch processing aborted." when no word
// named a file; none otherwise.
std::vector<LogEntryText> BatchEndEntries(const BatchEnd& end);

// The window's entry of the files a run left alone: "Stopped - 2 files were not processed.", with
// a line for each of them.
LogEntryText FilesLeftText(const FilesLeft& left);

// What a run of the window came to, for its status bar: "3 cleaned, 1 with nothing to do, 0
// refused, 0 failed - 12.34s of audio removed", the previews (and what they would remove), the
// files not processed and the recoveries only when there are any; the files an undo took
// ("2 undone, 1 not undone, 1 with nothing to undo"), alone when the run only undid files.
std::string RunSummaryText(const OutcomeCounts& counts);

// The files of a run whose cuts took audio as the remnant of a neighbouring track: "1 file lost
// audio taken for another track", "2 files would lose audio taken for other tracks" (previews);
// empty for none; in the words of a run or of previews (kRunWording, kPreviewWording). The
// summary of the window's run ends with it; the diagnostics of a batch end with its notice, which
// says where to look and how to keep the audio.
std::string RemnantFilesText(int files, const ReportWording& w);
std::string RemnantNoticeText(int files, const ReportWording& w);

// The title of a preview's entry once a later run of its file went through: "a.wav - Preview -
// would be cleaned. - Cleaned since.", or "... - Nothing to do since." when the run changed
// nothing.
std::string OvertakenPreviewTitle(const std::string& title, FileOutcome later);

}  // namespace quorvel
