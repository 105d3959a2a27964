// SPDX-License-Identifier: MIT
#include "gui/status_texts.h"

#include "gui/qt_text.h"
#include "job/report_text.h"

namespace quorvel {

std::string ClosingText(const std::string& file, bool severalFiles) {
  if (severalFiles)
    return "Finishing the files in progress - the window closes when they are done.";
  const std::string what = file.empty() ? "the file in progress" : file;
  return "Finishing " + what + " - the window closes when it is done.";
}

QString UndoLastRunToolTip(const LastRunUndo& last) {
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
  if (files.size() == 1) {
    return QStringLiteral("Give back %1 as it was before the last run")
        .arg(ToQString(LogNameOfPath(files.front())));
  }
  return QStringLiteral("Give back the %1 files the last run changed, as they were before it")
      .arg(files.size());
}

QString UncleanedPreviewsQuestion(int previews) {
  const QString files = previews == 1 ? QStringLiteral("1 previewed file was")
                                      : QStringLiteral("%1 previewed files were").arg(previews);
  return files + QStringLiteral(" never cleaned. Close anyway?");
}

}  // namespace quorvel
