// SPDX-License-Identifier: MIT
#include "gui/preview_ledger.h"

#include <QFileInfo>
#include <algorithm>

#include "gui/preview_entries.h"
#include "gui/qt_text.h"
#include "platform/file_identity.h"

namespace quorvel {

// Groups log entries by file, so that a run finds earlier previews of the same file. The key is
// device and inode, as in "5:1200", or the absolute path when the lookup fails. The entries are
// borrowed pointers, so Forget has to be called when the log deletes them.
std::string LedgerKeyOf(const std::string& path) {
  if (const std::optional<FileKey> key = FileKeyAt(path)) {
    return std::to_string(key->device) + ":" + std::to_string(key->inode);
  }
  return ToFilePath(QFileInfo(ToQString(path)).absoluteFilePath());
}

void PreviewLedger::EntryFinished(QTreeWidgetItem* entry, const std::string& path,
                                  FileOutcome outcome) {
  File& file = files_[LedgerKeyOf(path)];
  if (outcome == FileOutcome::kPreviewed && IsPreview(entry)) {
    file.newestIsPreview = true;
    file.previews.push_back(entry);
    return;
  }
  // A refused or failed run ends the file's place in the count, but its previews stay listed for a
  // later successful run to mark.
  file.newestIsPreview = false;
  if (outcome != FileOutcome::kCleaned && outcome != FileOutcome::kNothingToDo) return;
  for (QTreeWidgetItem* preview : file.previews) MarkCleanedSince(preview, outcome);
  file.previews.clear();
}

int PreviewLedger::UncleanedFiles() const {
  return static_cast<int>(std::count_if(
      files_.begin(), files_.end(), [](const auto& file) { return file.second.newestIsPreview; }));
}

}  // namespace quorvel
