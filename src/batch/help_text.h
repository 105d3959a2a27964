// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace quorvel {

// The help box's text for an error line (the line, "\n\n", then the switch list).
std::string CommandLineHelpText(const std::string& line);

// What -h and --help print: the switch list of the help box, then the long options and what the
// other words mean, ending with a line break.
std::string FullHelpText();

// What --version prints: "quorvel VERSION" and a line break.
std::string VersionText();

}  // namespace quorvel
