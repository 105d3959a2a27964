// SPDX-License-Identifier: MIT
#include "gui/text_width.h"

#include <QFontMetricsF>

namespace quorvel {
namespace {

// Controls and the soft hyphen take part in shaping rather than advancing by themselves.
bool AdvancesAlone(char16_t c) {
  // Printable ASCII and the upper half of Latin-1 from the no-break space on, without the soft
  // hyphen at 0xad.
  return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff && c != 0xad);
}

constexpr size_t kKeptFonts = 2;

}  // namespace

// The returned reference holds only until the next call that prepares a table, since erasing and
// adding move the vector's elements.
const TextWidth::Advances& TextWidth::AdvancesOf(const QFont& font) {
  for (const Advances& table : tables_) {
    if (table.font == font) return table;
  }
  // Drops the table prepared first, even if it was the last one used.
  if (tables_.size() == kKeptFonts) tables_.erase(tables_.begin());
  Advances& table = tables_.emplace_back();
  table.font = font;
  const QFontMetricsF metrics(font);
  for (size_t c = 0; c < table.byCharacter.size(); ++c) {
    const auto unit = static_cast<char16_t>(c);
    table.byCharacter[c] = AdvancesAlone(unit) ? metrics.horizontalAdvance(QChar(unit)) : -1;
  }
  return table;
}

qreal TextWidth::Of(const QString& text, const QFont& font) {
  const std::array<qreal, 256>& advances = AdvancesOf(font).byCharacter;
  qreal width = 0;
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    const qreal advance = unit < advances.size() ? advances[unit] : -1;
    // A single character without an advance of its own discards the sum and has the whole line
    // measured.
    if (advance < 0) return QFontMetricsF(font).horizontalAdvance(text);
    width += advance;
  }
  return width;
}

}  // namespace quorvel
