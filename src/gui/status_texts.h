// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

#include "gui/last_run_undo.h"

namespace quorvel {

// "Finishing a.wav - the window closes when it is done." while a close waits for the file in
// progress; with several files under way it names none of them.
std::string ClosingText(const std::string& file, bool severalFiles);

// What "Undo last run" gives back, or why it has nothing to give back.
QString UndoLastRunToolTip(const LastRunUndo& last);

// The question before a close that would leave previews never cleaned.
QString UncleanedPreviewsQuestion(int previews);

}  // namespace quorvel
