// SPDX-License-Identifier: MIT
#include "batch/help_text.h"

#include "batch/setting_options.h"
#include "version.h"

namespace quorvel {
namespace {

// Builds the texts that explain the command line: the switch list under an optional error line,
// the full help, and the version line. Most of it is fixed text, but the settings part is
// generated from the rows of SettingOptions, so a new row shows up in the help without a change
// here. For each row, Spelling gives the left column, and SettingLine sets the description beside
// it, broken into lines by Wrapped. No state is kept between calls; each one builds its text anew.
constexpr size_t kHelpWidth = 88;  // as wide as the other lines of the help
// Descriptions start after this many characters, so a spelling of up to 21 fits beside its
// description with at least one blank between them.
constexpr size_t kSettingColumn = 22;

// `words` wrapped to the help's width, each line after the first indented to `column`.
std::string Wrapped(const std::string& words, size_t column) {
  std::string text;
  // The caller has already filled the first line up to `column`, so the count starts there and not
  // at 0.
  size_t lineLength = column;
  size_t start = 0;
  while (start < words.size()) {
    size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    // A word moves down when a blank and the word would pass the width: at 80 characters a word of
    // 7 still fits (88), one of 8 does not (89). The first test keeps a word that is too long for
    // any line from leaving an empty line before it.
    if (lineLength > column && lineLength + 1 + word.size() > kHelpWidth) {
      text += '\n';
      text.append(column, ' ');
      lineLength = column;
    }
    if (lineLength > column) {
      text += ' ';
      ++lineLength;
    }
    text += word;
    lineLength += word.size();
    // Steps over the blank. After the last word `end` is the size of the text, so `start` passes
    // it and the loop ends.
    start = end + 1;
  }
  return text + "\n";
}

// One option of the settings' list: its spelling in a column of its own, then what it does.
std::string SettingLine(const std::string& spelling, const std::string& help) {
  std::string line = spelling;
  // With no room left for a blank, the spelling keeps its line to itself and the description
  // starts below, at the same column as the others.
  if (line.size() + 1 > kSettingColumn) {
    line += '\n';
    line.append(kSettingColumn, ' ');
  } else {
    line.append(kSettingColumn - line.size(), ' ');
  }
  return line + Wrapped(help, kSettingColumn);
}

// A switch is shown by its name alone, an option with a value as "--fade=MS", and one that takes a
// value for each end as "--scan=S[,S]".
std::string Spelling(const SettingOption& option) {
  std::string spelling = option.name;
  if (!TakesValue(option)) return spelling;
  spelling += '=';
  spelling += option.valueName;
  if (option.twoEnds) {
    spelling += "[,";
    spelling += option.valueName;
    spelling += ']';
  }
  return spelling;
}

// The setting options, from their table, with the rules that they follow.
std::string SettingOptionsHelp() {
  std::string text = "Settings of this run only (the settings file is not written):\n";
  // --settings has no row in the table, so its entry is written out here.
  text += SettingLine("--settings FILE",
                      "Take the settings of FILE in place of those of the settings file; FILE is "
                      "never written either.");
  for (const SettingOption& option : SettingOptions()) {
    std::string help = option.help;
    // The accepted values come from ValueListText, which also words the error for a refused value,
    // so the two agree. The entry of --detection ends in "HOW: frames or rms."
    if (TakesValue(option)) {
      help += ' ';
      help += option.valueName;
      help += ": " + ValueListText(option) + ".";
    }
    text += SettingLine(Spelling(option), help);
    // The opposite option gets an entry without a value even when its partner takes one: --digital
    // follows --analog=DB.
    if (option.offName != nullptr) text += SettingLine(option.offName, option.offHelp);
  }
  return text +
         "They apply after the switches, in their order (of two for one setting the later\n"
         "counts), and with --open too. A value may also stand in the next word\n"
         "(--analog -48) and be followed by its unit (--analog=-48dB).\n";
}

}  // namespace

std::string CommandLineHelpText(const std::string& line) {
  std::string text = line;
  // An empty line drops the separator as well, which is how FullHelpText gets the bare switch
  // list.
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

// The long options spelled out here are not rows of the settings table, so a change to one of them
// has to be made in this text by hand.
std::string FullHelpText() {
  return CommandLineHelpText("") +
         "\n\n"
         "Other options:\n"
         "-h, --help      Show this help and exit.\n"
         "--version       Show the version number and exit.\n"
         "--dry-run       Analyse and report every file, write nothing.\n"
         "--json          Report on standard output as JSON Lines: one object per file, then a\n"
         "                summary; never opens a window.\n"
         "-j N, --jobs N  Process N files at a time (1 to 64); the log, the messages and the\n"
         "                files are those of one at a time. By default one per core, at most 8,\n"
         "                and 1 when the files lie on a rotating disk.\n"
         "--open FILE...  Process the files with the saved settings and the setting options\n"
         "                below, as if they were dropped onto the window, which stays open.\n"
         "                Switches have no effect.\n"
         "--undo FILE...  Give each file back as it was before its latest edit that can be\n"
         "                undone; a file changed since that edit is refused untouched.\n"
         "--undo-list     List the edits that can be undone: file, time, what the edit did\n"
         "                and the space kept.\n"
         "--              Every later word is a file, even one that starts with \"-\".\n\n" +
         SettingOptionsHelp() +
         "\n"
         "Every other word is a WAV file or a pattern: a word that names an existing file is\n"
         "that file; otherwise the last part of its path may hold * and ?, matched without\n"
         "regard to case. Each switch is a word of its own: -NC counts as -N only.\n\n"
         "Exit status, with a window or without:\n"
         "  0        every file went through (cleaned, or nothing to do)\n"
         "  1        a file was refused, a word matched nothing, an I/O error ended the run,\n"
         "           or an interrupted edit found at the start could not be finished\n"
         "  2        a bad command line, or no words and no display\n"
         "  128 + n  signal n (Ctrl-C is 130) stopped the run after the files in progress\n";
}

std::string VersionText() {
  // The literal becomes a std::string first, because + does not join two plain character arrays.
  return std::string("quorvel ") + kVersion + "\n";
}

}  // namespace quorvel
