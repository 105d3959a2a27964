// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>
#include <memory>

#include "job/ends_picture.h"

class QTreeWidgetItem;

namespace quorvel {

// The item data role of a log row that shows a file's ends.
inline constexpr int kEndsPictureRole = Qt::UserRole + 1;

// Adds the picture of a file's ends as the last row under its log entry. The row keeps only the
// picture's columns and is drawn when it comes into view.
void AttachEndsPicture(QTreeWidgetItem* entry, const EndsPicture& picture);
// The picture under an entry, or null when it has none.
std::shared_ptr<const EndsPicture> EndsPictureOf(const QTreeWidgetItem* entry);

// Draws the rows that carry a picture; every other row as usual.
class EndsPictureDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where the picture of a row of this rectangle is drawn.
  static QRectF PictureArea(const QRect& rowRect);
};

}  // namespace quorvel
