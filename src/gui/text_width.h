// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <vector>

namespace quorvel {

// The width of a line of text in a font, for sizing a column as rows come. A line of printable
// Latin-1 characters (what the log mostly holds) is summed from the advances of its characters,
// looked up in a table, instead of being shaped (shaping each line cost most of the window's
// time per entry); any other line is shaped as it is drawn. Kerning and ligatures are left out:
// they narrow Latin text, so the sum comes out a little wider than drawn (a few per cent at most,
// for lines full of pairs such as "AV" and "To"), never narrower. The tables of the last two fonts
// are kept: the log alternates between its font and the bold one of a failed entry's title.
class TextWidth {
 public:
  qreal Of(const QString& text, const QFont& font);

 private:
  struct Advances {
    QFont font;
    std::array<qreal, 256> byCharacter{};  // negative: shape the line instead
  };

  const Advances& AdvancesOf(const QFont& font);

  std::vector<Advances> tables_;  // the most recently prepared last
};

}  // namespace quorvel
