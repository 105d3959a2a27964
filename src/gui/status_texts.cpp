// SPDX-License-Identifier: MIT
#include "gui/status_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gui/app_identity.h"
#include "gui/qt_text.h"
#include "job/report_text.h"
#include "platform/number_format.h"

namespace quorvel {
namespace {

// Words the state of a run, of an undo and of a close as sentences for the window. The functions
// keep no state between calls: each builds its text from its arguments alone. Status lines are put
// together part by part with one separator, so that a missing part leaves no gap.
constexpr const char* kPartSeparator = " - ";

std::string Megabytes(int64_t bytes) {
  return FormatFixed(static_cast<long double>(bytes) / (1024.0L * 1024.0L), 1);
}

// Pads only: 5 becomes "05", while longer numbers stay whole.
std::string TwoDigits(int64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

// The separator goes in only between two parts that both have text, so callers can pass empty ones
// without checking.
void AddPart(std::string& text, const std::string& part) {
  if (part.empty()) return;
  if (!text.empty()) text += kPartSeparator;
  text += part;
}

}  // namespace

std::string RunStatusText(const RunStatus& status) {
  std::string text = status.position;
  AddPart(text, status.progress);
  AddPart(text, status.phase);
  if (status.stopping) AddPart(text, "stopping afterwards");
  return text;
}

std::string RunProgressText(const RunProgress& run, double elapsed) {
  std::string text;
  if (run.BytesKnown()) {
    text = Megabytes(run.BytesDone()) + " of " + Megabytes(run.BytesTotal()) + " MB";
  }
  const double left = run.SecondsLeft(elapsed);
  // A negative value stands for a time not known, and leaves this part out; 0 is still shown.
  if (left >= 0) AddPart(text, "about " + RemainingTimeText(left) + " left");
  return text;
}

std::string RemainingTimeText(double seconds) {
  // Rounded up, so that "0 s" appears only when nothing is left. This comes before the choice of
  // form: 59.2 becomes 60 and reads "1:00", not "60 s".
  const auto whole = static_cast<int64_t>(std::ceil(std::max(seconds, 0.0)));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + ":" + TwoDigits(whole % 60);
  // For 3723 seconds: 3723 / 3600 = 1 hour, 62 % 60 = 2 minutes and 3723 % 60 = 3 seconds, which
  // gives "1:02:03".
  return std::to_string(whole / 3600) + ":" + TwoDigits(whole / 60 % 60) + ":" +
         TwoDigits(whole % 60);
}

std::string RunShareText(const std::string& position, int percent) {
  const std::string share = std::to_string(percent) + "%";
  return position.empty() ? share : position + ", " + share;
}

QString RunCaption(const std::string& share) {
  return ToQString(share + kPartSeparator) + QString::fromUtf8(kMainCaption);
}

std::string ClosingText(const std::string& file, bool severalFiles) {
  // Tested first, so a file name passed along with several files is ignored.
  if (severalFiles)
    return "Finishing the files in progress - the window closes when they are done.";
  const std::string what = file.empty() ? "the file in progress" : file;
  return "Finishing " + what + " - the window closes when it is done.";
}

QString UndoLastRunToolTip(const LastRunUndo& last) {
  // Each state but kReady returns its reason here; only kReady goes on to the list of files below.
  switch (last.Now()) {
    case LastRunUndo::State::kNoRun:
      return QStringLiteral("No run of this window has changed a file yet.");
    case LastRunUndo::State::kNothingKept:
      return last.UndoWasOff()
                 ? QStringLiteral(
                       "The last run kept nothing to undo its edits: undo is off "
                       "([Safety] UndoSpace is 0).")
                 : QStringLiteral("The last run's edits can't be undone; their entries say why.");
    case LastRunUndo::State::kUndone:
      return QStringLiteral(
          "Nothing of the last run is left to give back. An undo can't itself "
          "be undone: clean the files again to do the run again.");
    case LastRunUndo::State::kReady:
      break;
  }
  const std::vector<std::string> files = last.FilesReady();
  // A single file is named; for any other number the count stands in for the names.
  if (files.size() == 1) {
    return QStringLiteral("Give back %1 as it was before the last run")
        .arg(ToQString(LogNameOfPath(files.front())));
  }
  return QStringLiteral("Give back the %1 files the last run changed, as they were before it")
      .arg(files.size());
}

QString UncleanedPreviewsQuestion(int previews) {
  // Only 1 takes the singular; 0 would read "0 previewed files were".
  const QString files = previews == 1 ? QStringLiteral("1 previewed file was")
                                      : QStringLiteral("%1 previewed files were").arg(previews);
  return files + QStringLiteral(" never cleaned. Close anyway?");
}

}  // namespace quorvel
