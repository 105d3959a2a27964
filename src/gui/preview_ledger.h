// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gui/job_view.h"

class QTreeWidgetItem;

namespace quorvel {

// The log's entries by file (one file whatever path, hard link or symbolic link names it), so
// that a later run of a file finds the previews it overtakes, and a close can count the files
// whose newest entry is a preview never cleaned.
class PreviewLedger {
 public:
  // `entry` is the newest entry of the file at `path`, its outcome now shown. A run that went
  // through (cleaned, or nothing to do) marks the file's earlier previews as cleaned since.
  void EntryFinished(QTreeWidgetItem* entry, const std::string& path, FileOutcome outcome);
  // The files whose newest entry is a preview, each once.
  int UncleanedFiles() const;
  // The log was cleared: its entries are gone.
  void Forget() { files_.clear(); }

 private:
  struct File {
    bool newestIsPreview = false;
    std::vector<QTreeWidgetItem*> previews;  // not yet marked cleaned since
  };
  std::map<std::string, File> files_;
};

// The same text for every path of one file: its FileKey, or its absolute path when it can't be
// looked up.
std::string LedgerKeyOf(const std::string& path);

}  // namespace quorvel
