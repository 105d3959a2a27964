// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QString>
#include <array>

namespace quorvel {

// The width of a line of text in a font, for sizing a column as rows come. A line of printable
// Latin-1 characters (what the log mostly holds) is summed from the advances of its characters,
// looked up in a table, instead of being shaped (shaping each line cost most of the window's
// time per entry); any other line is shaped as it is drawn. Kerning and ligatures are left out:
// they narrow Latin text, so the sum comes out a little wider than drawn (a few per cent at most,
// for lines full of pairs such as "AV" and "To"), never narrower.
class TextWidth {
 public:
  qreal Of(const QString& text, const QFont& font);

 private:
  void Prepare(const QFont& font);

  bool prepared_ = false;
  QFont font_;
  std::array<qreal, 256> advances_{};  // by character; negative: shape the line instead
};

}  // namespace quorvel
