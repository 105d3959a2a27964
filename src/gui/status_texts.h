// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

#include "gui/last_run_undo.h"
#include "gui/run_progress.h"

namespace quorvel {

// The window's own sentences of a run in progress and of a close, beside the report's (which
// the wording module writes): the status bar's line, the run's share and the window's title.

// What the status bar says while a run goes on; each part only when it is there.
struct RunStatus {
  std::string position{};  // "File 3 of 10" (RunQueue::Position)
  std::string progress{};  // RunProgressText
  std::string phase{};     // "Searching for silence"
  bool stopping = false;   // a stop was asked for: the file in progress is finished first
};

// "File 3 of 10 - 12.0 of 80.0 MB - about 0:05 left - Searching for silence - stopping
// afterwards".
std::string RunStatusText(const RunStatus& status);

// "12.3 of 45.6 MB - about 1:23 left" after `elapsed` seconds; the bytes only when known, the
// time once known.
std::string RunProgressText(const RunProgress& run, double elapsed);

// "1:23" for 83 seconds, "12 s" below a minute, "1:02:03" past an hour.
std::string RemainingTimeText(double seconds);

// The run's share beside its bar: "File 3 of 10, 25%", or "25%" before the first file.
std::string RunShareText(const std::string& position, int percent);

// The window's title while a run lasts: its share, then the caption.
QString RunCaption(const std::string& share);

// "Finishing a.wav - the window closes when it is done." while a close waits for the file in
// progress; with several files under way it names none of them.
std::string ClosingText(const std::string& file, bool severalFiles);

// What "Undo last run" gives back, or why it has nothing to give back.
QString UndoLastRunToolTip(const LastRunUndo& last);

// The question before a close that would leave previews never cleaned.
QString UncleanedPreviewsQuestion(int previews);

}  // namespace quorvel
