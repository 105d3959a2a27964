// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

namespace quorvel {

// "Finishing a.wav - the window closes when it is done." while a close waits for the file in
// progress; with several files under way it names none of them.
std::string ClosingText(const std::string& file, bool severalFiles);

// What the previews of a run would remove, after its summary: ", 2.25s would be removed by the
// previews"; nothing without previews.
std::string PreviewSummary(int previews, double seconds);

// The question before a close that would leave previews never cleaned.
QString UncleanedPreviewsQuestion(int previews);

}  // namespace quorvel
