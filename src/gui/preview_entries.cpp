// SPDX-License-Identifier: MIT
#include "gui/preview_entries.h"

#include <QTreeWidgetItem>
#include <algorithm>
#include <memory>

#include "gui/processing_log.h"
#include "gui/qt_text.h"
#include "job/report_text.h"

// Keeps a preview's data in its log entry, under item roles of its own: a shared pointer to the
// file and settings, and two flags for queued and cleaned since. PreviewOf combines the three into
// the one test of whether an entry can be cleaned now, and both functions on selections rest on
// it. The flags are set and not reset here, so an entry that stops being cleanable stays so. The
// declaration lets a QVariant hold the pointer.
Q_DECLARE_METATYPE(std::shared_ptr<const quorvel::PreviewedFile>)

namespace quorvel {
namespace {

// Past the roles the processing log gives its entries.
constexpr int kPreviewRole = Qt::UserRole + 16;
constexpr int kQueuedRole = Qt::UserRole + 17;
constexpr int kCleanedSinceRole = Qt::UserRole + 18;

std::shared_ptr<const PreviewedFile> PreviewData(const QTreeWidgetItem* entry) {
  if (entry == nullptr) return nullptr;
  // An entry without this data yields an empty pointer, which is how IsPreview tells other entries
  // apart.
  return entry->data(0, kPreviewRole).value<std::shared_ptr<const PreviewedFile>>();
}

}  // namespace

void RememberPreview(QTreeWidgetItem* entry, const PreviewedFile& file) {
  // The file is copied, so later changes to the caller's settings don't reach the preview.
  entry->setData(0, kPreviewRole,
                 QVariant::fromValue(std::shared_ptr<const PreviewedFile>(
                     std::make_shared<const PreviewedFile>(file))));
}

bool IsPreview(const QTreeWidgetItem* entry) {
  return PreviewData(entry) != nullptr;
}

std::optional<PreviewedFile> PreviewOf(const QTreeWidgetItem* entry) {
  const std::shared_ptr<const PreviewedFile> file = PreviewData(entry);
  if (!file || entry->data(0, kQueuedRole).toBool() || entry->data(0, kCleanedSinceRole).toBool()) {
    return std::nullopt;
  }
  return *file;
}

void MarkQueuedForCleaning(QTreeWidgetItem* entry) {
  entry->setData(0, kQueuedRole, true);
}

void MarkCleanedSince(QTreeWidgetItem* entry, FileOutcome outcome) {
  // The first later run decides the title; a second one would otherwise rewrite a title already
  // rewritten.
  if (entry->data(0, kCleanedSinceRole).toBool()) return;
  entry->setData(0, kCleanedSinceRole, true);
  entry->setText(0, ToQString(OvertakenPreviewTitle(ToCoreText(entry->text(0)), outcome)));
}

std::vector<QTreeWidgetItem*> CleanableEntries(const QList<QTreeWidgetItem*>& selected) {
  std::vector<QTreeWidgetItem*> entries = EntriesOfRows(selected);
  // Removing in place keeps the log order that EntriesOfRows has set up.
  std::erase_if(entries, [](const QTreeWidgetItem* entry) { return !PreviewOf(entry); });
  return entries;
}

QString WhyNothingToClean(const QList<QTreeWidgetItem*>& selected) {
  const std::vector<QTreeWidgetItem*> entries = EntriesOfRows(selected);
  if (std::any_of(entries.begin(), entries.end(),
                  [](const QTreeWidgetItem* entry) { return PreviewOf(entry).has_value(); })) {
    return {};
  }
  const auto any = [&](int role) {
    return std::any_of(entries.begin(), entries.end(), [role](const QTreeWidgetItem* entry) {
      return IsPreview(entry) && entry->data(0, role).toBool();
    });
  };
  if (entries.empty()) {
    return QStringLiteral("Select the entries of previewed files to clean them.");
  }
  // The reasons are tried in order, so with one queued and one overtaken preview selected, the
  // queued one is reported.
  if (any(kQueuedRole)) {
    return QStringLiteral("The selected previews are queued for cleaning already.");
  }
  if (any(kCleanedSinceRole)) {
    return QStringLiteral("The selected files have been run again since their preview.");
  }
  return QStringLiteral("The selection holds no preview: only previewed files are cleaned now.");
}

}  // namespace quorvel
