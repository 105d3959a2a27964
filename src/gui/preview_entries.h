// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <optional>
#include <string>
#include <vector>

#include "settings/trim_settings.h"

class QTreeWidgetItem;

namespace quorvel {

// What a previewed log entry remembers so that "Clean now" can run its file as the preview saw it.
struct PreviewedFile {
  std::string path;
  TrimSettings settings;
};

// Marks the entry as the preview of `file`.
void RememberPreview(QTreeWidgetItem* entry, const PreviewedFile& file);
// The file an entry previewed, if it is a preview not yet queued for cleaning.
std::optional<PreviewedFile> PreviewOf(const QTreeWidgetItem* entry);
// Once queued for cleaning, an entry offers "Clean now" no more.
void MarkQueuedForCleaning(QTreeWidgetItem* entry);

// The entries among the selected rows (a detail or picture row stands for its entry) that can be
// cleaned now, each once, in the order of the log.
std::vector<QTreeWidgetItem*> CleanableEntries(const QList<QTreeWidgetItem*>& selected);

}  // namespace quorvel
