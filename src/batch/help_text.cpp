// SPDX-License-Identifier: MIT
#include "batch/help_text.h"

#include "version.h"

namespace quorvel {

// Builds the help and version texts as plain strings and leaves the printing to the caller. The
// switch list stands only in CommandLineHelpText, and FullHelpText adds the long options below it,
// so a change to the list shows in both. The switch list ends without a line break, while the full
// help and the version text end with one, so a caller that prints them has to treat them
// differently.
std::string CommandLineHelpText(const std::string& line) {
  std::string text = line;
  // An empty line gets no blank line after it either, so the text then starts directly with the
  // options heading.
  if (!line.empty()) text += "\n\n";
  text +=
      "Command line options:\n"
      "-b\tNo trimming at the file beginning.\n"
      "-B\tTrimming at the file beginning (default).\n\n"
      "-e\tNo trimming at the file end.\n"
      "-E\tTrimming at the file end (default).\n\n"
      "-c\tDon't compact the file (default).\n"
      "-C\tCompact the file.\n\n"
      "-t\tDon't truncate the file.\n"
      "-T\tTruncate the file (default).\n\n"
      "-n\tDon't normalize the file (default).\n"
      "-N\tNormalize the file.\n\n"
      "-x\tDon't exit after batch processing.\n"
      "-X\tExit after batch processing (default).\n\n"
      "Example of valid command line: \"quorvel -N -C *.wav\"";
  return text;
}

std::string FullHelpText() {
  // The two line breaks that open the literal are both needed: the first ends the last line of the
  // switch list, the second makes the blank line.
  return CommandLineHelpText("") +
         "\n\n"
         "Other options:\n"
         "-h, --help      Show this help and exit.\n"
         "--version       Show the version number and exit.\n"
         "--dry-run       Analyse and report every file, write nothing.\n"
         "--json          Report on standard output as JSON Lines: one object per file, then a\n"
         "                summary; never opens a window.\n"
         "-j N, --jobs N  Without a window, process N files at a time (1 to 64); the log, the\n"
         "                messages and the files are those of one at a time. By default one per\n"
         "                core, at most 8, and 1 when the files lie on a rotating disk.\n"
         "--open FILE...  Process the files with the saved settings, as if they were dropped\n"
         "                onto the window, which stays open. Switches have no effect.\n"
         "--              Every later word is a file, even one that starts with \"-\".\n\n"
         "Every other word is a WAV file or a pattern: a word that names an existing file is\n"
         "that file; otherwise the last part of its path may hold * and ?, matched without\n"
         "regard to case. Each switch is a word of its own: -NC counts as -N only.\n\n"
         "Exit status, with a window or without:\n"
         "  0        every file went through (cleaned, or nothing to do)\n"
         "  1        a file was refused, a word matched nothing, or an I/O error ended the run\n"
         "  2        a bad command line, or no words and no display\n"
         "  128 + n  signal n (Ctrl-C is 130) stopped the run after the file in progress\n";
}

std::string VersionText() {
  // The std::string on the left makes + join text, which two plain C strings could not do.
  return std::string("quorvel ") + kVersion + "\n";
}

}  // namespace quorvel
