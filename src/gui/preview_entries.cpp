// SPDX-License-Identifier: MIT
#include "gui/preview_entries.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>

Q_DECLARE_METATYPE(std::shared_ptr<const quorvel::PreviewedFile>)

namespace quorvel {
namespace {

// Past the roles the processing log gives its entries.
constexpr int kPreviewRole = Qt::UserRole + 16;
constexpr int kQueuedRole = Qt::UserRole + 17;

QTreeWidgetItem* EntryOf(QTreeWidgetItem* row) {
  while (row != nullptr && row->parent() != nullptr) row = row->parent();
  return row;
}

}  // namespace

void RememberPreview(QTreeWidgetItem* entry, const PreviewedFile& file) {
  entry->setData(0, kPreviewRole,
                 QVariant::fromValue(std::shared_ptr<const PreviewedFile>(
                     std::make_shared<const PreviewedFile>(file))));
}

std::optional<PreviewedFile> PreviewOf(const QTreeWidgetItem* entry) {
  if (entry == nullptr || entry->data(0, kQueuedRole).toBool()) return std::nullopt;
  const auto file = entry->data(0, kPreviewRole).value<std::shared_ptr<const PreviewedFile>>();
  if (!file) return std::nullopt;
  return *file;
}

void MarkQueuedForCleaning(QTreeWidgetItem* entry) {
  entry->setData(0, kQueuedRole, true);
}

std::vector<QTreeWidgetItem*> CleanableEntries(const QList<QTreeWidgetItem*>& selected) {
  std::vector<QTreeWidgetItem*> entries;
  for (QTreeWidgetItem* row : selected) {
    QTreeWidgetItem* entry = EntryOf(row);
    if (PreviewOf(entry) && std::find(entries.begin(), entries.end(), entry) == entries.end()) {
      entries.push_back(entry);
    }
  }
  if (!entries.empty() && entries.front()->treeWidget() != nullptr) {
    const QTreeWidget* tree = entries.front()->treeWidget();
    std::sort(entries.begin(), entries.end(), [tree](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return tree->indexOfTopLevelItem(a) < tree->indexOfTopLevelItem(b);
    });
  }
  return entries;
}

}  // namespace quorvel
