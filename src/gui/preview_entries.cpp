// SPDX-License-Identifier: MIT
#include "gui/preview_entries.h"

#include <QTreeWidgetItem>
#include <memory>

#include "gui/processing_log.h"

// Attaches a previewed file and its settings to a log row as item data, so that the row can hand
// them back later. An entry can be cleaned while it holds such a record and its queued flag is
// unset; PreviewOf makes that test and CleanableEntries applies it to a selection.
Q_DECLARE_METATYPE(std::shared_ptr<const quorvel::PreviewedFile>)

namespace quorvel {
namespace {

// Past the roles the processing log gives its entries.
constexpr int kPreviewRole = Qt::UserRole + 16;
constexpr int kQueuedRole = Qt::UserRole + 17;

}  // namespace

void RememberPreview(QTreeWidgetItem* entry, const PreviewedFile& file) {
  entry->setData(0, kPreviewRole,
                 QVariant::fromValue(std::shared_ptr<const PreviewedFile>(
                     std::make_shared<const PreviewedFile>(file))));
}

std::optional<PreviewedFile> PreviewOf(const QTreeWidgetItem* entry) {
  // A role that was never set reads as false, so only entries marked as queued are turned away.
  if (entry == nullptr || entry->data(0, kQueuedRole).toBool()) return std::nullopt;
  const auto file = entry->data(0, kPreviewRole).value<std::shared_ptr<const PreviewedFile>>();
  if (!file) return std::nullopt;
  return *file;
}

void MarkQueuedForCleaning(QTreeWidgetItem* entry) {
  entry->setData(0, kQueuedRole, true);
}

std::vector<QTreeWidgetItem*> CleanableEntries(const QList<QTreeWidgetItem*>& selected) {
  std::vector<QTreeWidgetItem*> entries = EntriesOfRows(selected);
  std::erase_if(entries, [](const QTreeWidgetItem* entry) { return !PreviewOf(entry); });
  return entries;
}

}  // namespace quorvel
