// SPDX-License-Identifier: MIT
#include "gui/text_width.h"

#include <QFontMetricsF>

namespace quorvel {
namespace {

// Controls and the soft hyphen take part in shaping rather than advancing by themselves.
bool AdvancesAlone(char16_t c) {
  return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff && c != 0xad);
}

}  // namespace

void TextWidth::Prepare(const QFont& font) {
  const QFontMetricsF metrics(font);
  for (size_t c = 0; c < advances_.size(); ++c) {
    const auto unit = static_cast<char16_t>(c);
    advances_[c] = AdvancesAlone(unit) ? metrics.horizontalAdvance(QChar(unit)) : -1;
  }
  font_ = font;
  prepared_ = true;
}

qreal TextWidth::Of(const QString& text, const QFont& font) {
  if (!prepared_ || font != font_) Prepare(font);
  qreal width = 0;
  for (const QChar c : text) {
    const char16_t unit = c.unicode();
    const qreal advance = unit < advances_.size() ? advances_[unit] : -1;
    if (advance < 0) return QFontMetricsF(font).horizontalAdvance(text);
    width += advance;
  }
  return width;
}

}  // namespace quorvel
