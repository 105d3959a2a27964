// SPDX-License-Identifier: MIT
#include "gui/title_elision.h"

namespace quorvel {
namespace {

// A name elided to fewer characters than this says too little; the outcome gives way then.
constexpr int kShortestName = 6;

}  // namespace

QString ElidedTitle(const QString& title, const QString& name, const QFontMetrics& metrics,
                    int width) {
  if (metrics.horizontalAdvance(title) <= width) return title;
  if (!name.isEmpty() && title.startsWith(name)) {
    const QString outcome = title.mid(name.size());
    const int nameWidth = width - metrics.horizontalAdvance(outcome);
    const int shortest = metrics.horizontalAdvance(name.left(kShortestName) + QChar(0x2026));
    if (nameWidth >= shortest)
      return metrics.elidedText(name, Qt::ElideMiddle, nameWidth) + outcome;
  }
  return metrics.elidedText(title, Qt::ElideRight, width);
}

}  // namespace quorvel
