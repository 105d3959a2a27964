// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string>

namespace quorvel {

// "Finishing a.wav - the window closes when it is done." while a close waits for the file in
// progress; with several files under way it names none of them.
std::string ClosingText(const std::string& file, bool severalFiles);

// The question before a close that would leave previews never cleaned.
QString UncleanedPreviewsQuestion(int previews);

}  // namespace quorvel
