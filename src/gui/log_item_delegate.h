// SPDX-License-Identifier: MIT
#pragma once

#include "gui/ends_picture_delegate.h"

namespace quorvel {

// The log's rows: the pictures of the files' ends, and titles that keep their outcome in view
// (a long file name is elided in its middle, see ElidedTitle); detail lines are elided in the
// middle by the tree.
class LogItemDelegate : public EndsPictureDelegate {
  Q_OBJECT

 public:
  using EndsPictureDelegate::EndsPictureDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // The text a row shows in the given option's rectangle.
  QString ShownText(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

}  // namespace quorvel
