// SPDX-License-Identifier: MIT
#include "gui/ends_picture_delegate.h"

#include <QPainter>
#include <QTreeWidgetItem>

#include "gui/ends_picture_painter.h"

// Lets a QVariant carry the shared pointer. It must stand at global scope, ahead of the fromValue
// and value calls that use the type.
Q_DECLARE_METATYPE(std::shared_ptr<const quorvel::EndsPicture>)

namespace quorvel {
namespace {

constexpr int kMargin = 4;
constexpr int kMinWidth = 240;

// An index without the role's data yields a null pointer, which paint and sizeHint take as an
// ordinary row.
std::shared_ptr<const EndsPicture> PictureAt(const QModelIndex& index) {
  return index.data(kEndsPictureRole).value<std::shared_ptr<const EndsPicture>>();
}

}  // namespace

// Constructing the row with its parent appends it and gives `entry` ownership. The row holds its
// own copy of the picture, and it can't be selected because only the enabled flag is set.
void AttachEndsPicture(QTreeWidgetItem* entry, const EndsPicture& picture) {
  auto* row = new QTreeWidgetItem(entry);
  row->setFlags(Qt::ItemIsEnabled);
  row->setData(0, kEndsPictureRole,
               QVariant::fromValue(std::shared_ptr<const EndsPicture>(
                   std::make_shared<const EndsPicture>(picture))));
}

std::shared_ptr<const EndsPicture> EndsPictureOf(const QTreeWidgetItem* entry) {
  // Searches from the last child back, since AttachEndsPicture appends its row at the end.
  for (int i = entry->childCount(); i-- > 0;) {
    const QVariant data = entry->child(i)->data(0, kEndsPictureRole);
    if (data.isValid()) return data.value<std::shared_ptr<const EndsPicture>>();
  }
  return nullptr;
}

QRectF EndsPictureDelegate::PictureArea(const QRect& rowRect) {
  return QRectF(rowRect.adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

void EndsPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const std::shared_ptr<const EndsPicture> picture = PictureAt(index);
  if (!picture) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The painter keeps a reference to the picture, so the local shared pointer must outlive it.
  const EndsPicturePainter drawing(*picture, PictureArea(option.rect), option.fontMetrics.height());
  drawing.Paint(*painter, option.palette);
}

QSize EndsPictureDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  if (!PictureAt(index)) return QStyledItemDelegate::sizeHint(option, index);
  // Uses the same line height and margins as paint. A line height of 16 gives 93, plus 8 for the
  // margins: 101.
  const qreal height = EndsPicturePainter::PreferredHeight(option.fontMetrics.height());
  return {kMinWidth, static_cast<int>(std::ceil(height)) + 2 * kMargin};
}

}  // namespace quorvel
