// SPDX-License-Identifier: MIT
#include "gui/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace quorvel {

// Cuts the text afresh on each paint to fit the current contents width, leaving text() whole, so a
// resize needs no stored state.
ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // Widths are measured on the raw string, so markup must not be interpreted.
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidedLabel::Shown() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

int ElidedLabel::FullWidth() const {
  if (text().isEmpty()) return 0;
  const QMargins margins = contentsMargins();
  // Shown() fits the text inside the margins, so they are added back: text 120 wide with margins
  // of 4 needs 128.
  return fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right();
}

QSize ElidedLabel::sizeHint() const {
  return {FullWidth(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Replaces QLabel's own painting, which would draw the uncut text; visualAlignment mirrors left
  // and right in right-to-left layouts.
  style()->drawItemText(&painter, contentsRect(),
                        int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                        isEnabled(), Shown(), foregroundRole());
}

}  // namespace quorvel
