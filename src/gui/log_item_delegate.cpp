// SPDX-License-Identifier: MIT
#include "gui/log_item_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "gui/processing_log.h"
#include "gui/title_elision.h"

namespace quorvel {
namespace {

// Draws log rows in one of two ways. Rows with a name get their title shortened to the width the
// style leaves for text, then drawn by the style; the others go to the base class. ShownText does
// the measuring, and paint uses its result.
QStyle* StyleOf(const QStyleOptionViewItem& option) {
  return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

}  // namespace

QString LogItemDelegate::ShownText(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString name = index.data(kNameRole).toString();
  if (name.isEmpty()) return item.text;
  const QStyle* style = StyleOf(item);
  const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
  // The margin comes off both sides: a text area of 200 pixels with a margin of 3 leaves 194 for
  // the title.
  return ElidedTitle(item.text, name, item.fontMetrics, textArea.width() - 2 * margin);
}

void LogItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  if (index.data(kEndsPictureRole).isValid() || index.data(kNameRole).toString().isEmpty()) {
    EndsPictureDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  // Must follow initStyleOption, which fills in the full text from the index.
  item.text = ShownText(option, index);
  StyleOf(item)->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
}

}  // namespace quorvel
