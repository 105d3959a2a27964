// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "gui/job_view.h"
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
// Whether the entry is a preview (cleaned since or not).
bool IsPreview(const QTreeWidgetItem* entry);
// The file an entry previewed, if it is a preview not yet queued for cleaning and not overtaken
// by a later run of its file.
std::optional<PreviewedFile> PreviewOf(const QTreeWidgetItem* entry);
// Once queued for cleaning, an entry offers "Clean now" no more.
void MarkQueuedForCleaning(QTreeWidgetItem* entry);
// A later entry of the same file went through (`outcome`: cleaned, or nothing to do): the preview
// says so in its title and offers "Clean now" no more.
void MarkCleanedSince(QTreeWidgetItem* entry, FileOutcome outcome);

// The entries among the selected rows (a detail or picture row stands for its entry) that can be
// cleaned now, each once, in the order of the log.
std::vector<QTreeWidgetItem*> CleanableEntries(const QList<QTreeWidgetItem*>& selected);
// Why "Clean now" has nothing to clean among the selected rows (nothing when it has).
QString WhyNothingToClean(const QList<QTreeWidgetItem*>& selected);

}  // namespace quorvel
