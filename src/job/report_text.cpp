// SPDX-License-Identifier: MIT
#include "job/report_text.h"

#include <cctype>

#include "job/recovery_text.h"
#include "job/refusal_text.h"
#include "job/report_lines.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

// Words the log entries, batch entries and run summary from plain report data; the functions keep
// no state of their own. EntryTextOf is the centre: it joins the entry's name with an ending once
// the report is finished, then gathers the detail lines, for a file from its recoveries, plan,
// edit and refusal in a fixed order. ReportLog calls it again as a report grows and sends only the
// difference. The summary and the notices are built from counts.
constexpr const char* kTitleSeparator = " - ";

// A dropped folder's name, its trailing slashes aside.
std::string FolderName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // LogNameOfPath takes what follows the last slash, so a trailing one would leave an empty name:
  // "/music/live//" has to become "/music/live" first to give "live".
  return LogNameOfPath(path);
}

}  // namespace

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes beyond ASCII have where char is signed. Empty text is returned as it is.
std::string Capitalized(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string EntryNameOf(const FileReport& report) {
  switch (report.kind) {
    case EntryKind::kFile:
      break;
    case EntryKind::kJournal:
      // A journal whose audio file is not known has no path to be named by, so the entry takes the
      // name of the journal itself.
      if (report.path.empty() && !report.interruptedEdits.empty()) {
        return LogNameOfPath(report.interruptedEdits.front().journalPath);
      }
      break;
    case EntryKind::kStateFolder:
      // A state folder's entry is named by its error instead of a path, so the text is capitalized
      // to begin a title.
      return Capitalized(report.interruptedEdits.empty()
                             ? std::string()
                             : report.interruptedEdits.front().errorText);
    case EntryKind::kFolder:
      return FolderName(report.path);
  }
  return LogNameOfPath(report.path);
}

namespace {

// How a finished file's entry ended: its refusal, then the I/O error that ended it (one may come
// while a refused file is closed), or what its plan did (or would do); nothing for a failure that
// was not an I/O error.
std::string FileEnding(const FileReport& report) {
  std::string ending = RefusalText(report.refusal, report.detail);
  if (report.outcome == FileOutcome::kFailed) {
    // An error code of 0 marks a failure without an I/O error: the refusal stands alone, or
    // nothing does. Otherwise the two are joined, the refusal first, with the separator only when
    // there is a refusal to separate.
    if (report.errorCode == 0) return ending;
    return ending.empty() ? report.errorText : ending + kTitleSeparator + report.errorText;
  }
  // A refusal outranks the plan, so a refused file that was already planned never gets the title
  // of a changed one.
  if (!ending.empty() || !report.plan) return ending;
  return ReportTitle(*report.plan, report.preview ? kPreviewWording : kRunWording);
}

std::string Ending(const FileReport& report) {
  // Until the report is finished the title stays the bare name; the ending then reaches the log as
  // a change of title.
  if (!report.finished) return {};
  switch (report.kind) {
    case EntryKind::kFile:
    case EntryKind::kFolder:
      return FileEnding(report);
    case EntryKind::kJournal:
      // Only the first edit decides the title, and an entry without any counts as not recovered.
      return !report.interruptedEdits.empty() && report.interruptedEdits.front().applied
                 ? "Recovered."
                 : "Not recovered!";
    case EntryKind::kStateFolder:
      return "Not recovered!";
  }
  return {};
}

const char* ChangeText(FileChange change) {
  switch (change) {
    case FileChange::kSize:
      return "its size";
    case FileChange::kChangeTime:
      return "its change time";
    case FileChange::kHeader:
      return "its header";
    case FileChange::kNone:
      break;
  }
  return "";
}

void AddRecoveryLines(const std::vector<InterruptedEdit>& edits, EntryKind entry,
                      std::vector<std::string>& lines) {
  for (const InterruptedEdit& edit : edits) {
    // The loop keeps the returned vector alive until it ends, so its strings can be moved out
    // instead of copied.
    for (std::string& line : RecoveryLines(edit, entry)) lines.push_back(std::move(line));
  }
}

// The hints go after all report lines and take no wording, since they speak of what another
// setting would do, whether or not this was a preview.
void AddPlanLines(const TrimPlan& plan, bool preview, std::vector<std::string>& lines) {
  for (std::string& line : ReportLines(plan, preview ? kPreviewWording : kRunWording)) {
    lines.push_back(std::move(line));
  }
  for (std::string& line : HintLines(plan)) lines.push_back(std::move(line));
}

// What stopped the edit of the file, or happened on its way.
void AddEditLines(const FileReport& report, std::vector<std::string>& lines) {
  if (report.changedSinceAnalysis != FileChange::kNone) {
    lines.push_back(std::string("Another program changed the file since it was analysed (") +
                    ChangeText(report.changedSinceAnalysis) + "); nothing was written.");
  }
  if (!report.journalError.empty()) {
    lines.push_back("The journal of the edit could not be written in " + report.journalFolder +
                    " (" + report.journalError + "); nothing was changed.");
  }
  AddRecoveryLines(report.editRecoveries, EntryKind::kFile, lines);
  if (!report.fileTimeError.empty()) lines.push_back(FileTimeLine(report.fileTimeError));
  if (report.undo == UndoKeeping::kUnavailable) {
    lines.push_back("This edit can't be undone: " + report.undoUnavailable + ".");
  }
}

// A file an album's first pass could not measure: why, when an I/O error stopped it.
std::string LeftOutLine(const FileReport& report) {
  std::string line = "Left out of the album";
  // The error text is given only for kNotMeasured, as under another refusal it need not be the
  // reason the file was left out.
  if (report.refusal == RefusalCode::kNotMeasured && !report.errorText.empty()) {
    line += " (" + report.errorText + ")";
  }
  return line + ": the other files share one gain without it, and nothing of it was written.";
}

std::vector<std::string> FileLines(const FileReport& report) {
  std::vector<std::string> lines;
  // The order follows the course of a job: earlier interrupted edits, plan, edit, then the
  // refusal's detail and the album and batch notes. ReportLog shows just the lines past those it
  // has, so whatever is filled in later has to be added further down.
  AddRecoveryLines(report.interruptedEdits, EntryKind::kFile, lines);
  if (report.plan) AddPlanLines(*report.plan, report.preview, lines);
  AddEditLines(report, lines);
  if (std::string detail = DetailLine(report.detail); !detail.empty()) {
    lines.push_back(std::move(detail));
  }
  if (report.leftOutOfAlbum) lines.push_back(LeftOutLine(report));
  if (!report.writtenWhenErrorAt.empty()) {
    lines.push_back("This file was already being written when the error at " +
                    LogNameOfPath(report.writtenWhenErrorAt) +
                    " ended the batch, so its edit was not broken off.");
  }
  return lines;
}

// "options: " and the five batch settings, each after " no " when it is off. The pieces are
// joined as they stand, so " no " after a word that ends in a blank gives two blanks.
std::string OptionsLine(const TrimSettings& s) {
  // With only the end trim off this begins "options: trim begin -  no trim end - compact - ". The
  // last word carries the full stop instead of a dash.
  std::string line = "options: ";
  const auto add = [&line](bool on, const char* word) {
    if (!on) line += " no ";
    line += word;
  };
  add(s.trimBegin, "trim begin - ");
  add(s.trimEnd, "trim end - ");
  add(s.compactFile, "compact - ");
  add(s.truncateFile, "truncate - ");
  add(s.normalize, "normalize.");
  return line;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

}  // namespace

// A path without a slash is its own name; one that ends in a slash gives an empty name, which
// FolderName avoids.
std::string LogNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

LogEntryText EntryTextOf(const FileReport& report) {
  LogEntryText text;
  text.title = EntryNameOf(report);
  if (const std::string ending = Ending(report); !ending.empty()) {
    text.title += kTitleSeparator + ending;
  }
  // A dropped folder shows its refusal in the title alone; the details of the other kinds of entry
  // are just their recovery lines.
  if (report.kind == EntryKind::kFile) {
    text.details = FileLines(report);
  } else {
    AddRecoveryLines(report.interruptedEdits, report.kind, text.details);
  }
  return text;
}

std::string ReasonOf(const FileReport& report) {
  // Journals and state folders carry their reason in the first interrupted edit, not in the
  // refusal code, so they have to be told apart here.
  if (report.kind == EntryKind::kJournal || report.kind == EntryKind::kStateFolder) {
    return report.interruptedEdits.empty() ? std::string()
                                           : RecoveryReason(report.interruptedEdits.front());
  }
  return RefusalText(report.refusal, report.detail);
}

std::vector<LogEntryText> BatchEntries(const BatchStart& start) {
  // An open batch gets no entry; any other gets exactly one, with the options as its single detail
  // line.
  if (start.open) return {};
  return {{"Batch processing " + Joined(start.fileWords), {OptionsLine(start.settings)}}};
}

LogEntryText FilesLeftText(const FilesLeft& left) {
  const char* why = left.why == FilesLeft::Why::kClosing ? "Closing"
                    : left.why == FilesLeft::Why::kError ? "Stopped by the error"
                                                         : "Stopped";
  LogEntryText entry;
  // Files left come in two forms, paths listed by name and a bare number from the batch: 2 paths
  // and 3 batch files give "5 files were not processed."
  const size_t count = left.paths.size() + left.batchFiles;
  entry.title = why + std::string(kTitleSeparator) + std::to_string(count) +
                (count == 1 ? " file was" : " files were") + " not processed.";
  // Replaces the title just built, which would speak of 0 files when a batch that never ran is all
  // that was left.
  if (count == 0 && left.batchNotRun) {
    entry.title = why + std::string(kTitleSeparator) + "the batch of the command line was not run.";
  }
  if (left.batchFiles > 0) {
    entry.details.push_back("the last " + std::to_string(left.batchFiles) +
                            " of the batch of the command line");
  }
  entry.details.insert(entry.details.end(), left.paths.begin(), left.paths.end());
  // Left with other files, a batch that never ran is named as well.
  if (count > 0 && left.batchNotRun) {
    entry.details.push_back("the batch of the command line, which was not run");
  }
  return entry;
}

namespace {

// "2 undone, 1 not undone", and how many had nothing to undo when any had.
std::string UndoCountsText(const OutcomeCounts& counts) {
  std::string text = std::to_string(counts.undone) + " undone, " +
                     std::to_string(counts.notUndone) + " not undone";
  if (counts.nothingToUndo > 0) {
    text += ", " + std::to_string(counts.nothingToUndo) + " with nothing to undo";
  }
  return text;
}

}  // namespace

// A run that only undid files says only that.
std::string RunSummaryText(const OutcomeCounts& counts) {
  // FilesProcessed() has to be zero as well: a run that both cleaned and undid files takes the
  // full summary, with the undo counts at its end.
  if (counts.FilesUndone() > 0 && counts.FilesProcessed() == 0) {
    std::string text = UndoCountsText(counts);
    if (counts.notProcessed > 0)
      text += ", " + std::to_string(counts.notProcessed) + " not processed";
    return text;
  }
  const auto count = [&counts](FileOutcome outcome) { return std::to_string(counts.Of(outcome)); };
  // These four counts are written even when zero, so the summary keeps a fixed beginning; the ones
  // passed to some() appear only above zero.
  std::string text = count(FileOutcome::kCleaned) + " cleaned, " +
                     count(FileOutcome::kNothingToDo) + " with nothing to do, " +
                     count(FileOutcome::kRefused) + " refused, " + count(FileOutcome::kFailed) +
                     " failed";
  const auto some = [&text](int number, const char* what) {
    if (number > 0) text += ", " + std::to_string(number) + what;
  };
  some(counts.Of(FileOutcome::kPreviewed), " previewed");
  some(counts.notProcessed, " not processed");
  some(counts.Of(FileOutcome::kRecovered), " recovered");
  some(counts.Of(FileOutcome::kNotRecovered), " not recovered");
  text += kTitleSeparator + FormatFixed(counts.secondsRemoved, 2) + "s of audio removed";
  if (counts.remnantFiles > 0) text += ", " + RemnantFilesText(counts.remnantFiles, kRunWording);
  // Previewed seconds stay apart from the removed ones above, because a preview writes nothing and
  // its audio is still in the file.
  const int previews = counts.Of(FileOutcome::kPreviewed);
  if (previews > 0) {
    text += ", " + FormatFixed(counts.secondsPreviewed, 2) + "s would be removed by the " +
            (previews == 1 ? "preview" : "previews");
  }
  if (counts.previewRemnantFiles > 0) {
    text += ", " + RemnantFilesText(counts.previewRemnantFiles, kPreviewWording);
  }
  if (counts.FilesUndone() > 0) text += ", " + UndoCountsText(counts);
  return text;
}

std::string RemnantFilesText(int files, const ReportWording& w) {
  // Zero gives an empty string, not "0 files", so a caller can use the result as the sign that
  // there is something to say.
  if (files <= 0) return {};
  const bool one = files == 1;
  return std::to_string(files) + (one ? " file " : " files ") + w.remnantFilesLose +
         " audio taken for " + (one ? "another track" : "other tracks");
}

std::string RemnantNoticeText(int files, const ReportWording& w) {
  // Tested again here, since RemnantFilesText would return nothing and leave the parenthesis
  // standing alone.
  if (files <= 0) return {};
  return RemnantFilesText(files, w) +
         (files == 1 ? " (its entry says how much; --keep-remnants keeps it)"
                     : " (their entries say how much; --keep-remnants keeps it)");
}

std::string OvertakenPreviewTitle(const std::string& title, FileOutcome later) {
  // Any outcome other than kNothingToDo reads as cleaned, so a caller should come here only once
  // the file was cleaned or found to need nothing.
  return title + kTitleSeparator +
         (later == FileOutcome::kNothingToDo ? "Nothing to do since." : "Cleaned since.");
}

std::vector<LogEntryText> BatchEndEntries(const BatchEnd& end) {
  // A batch that matched files ends without an entry of its own; the inner empty braces are the
  // missing details.
  if (!end.noFilesMatching) return {};
  return {{"No files matching - batch processing aborted.", {}}};
}

}  // namespace quorvel
