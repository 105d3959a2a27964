// SPDX-License-Identifier: MIT
#include "gui/drop_request.h"

#include "batch/file_words.h"

namespace quorvel {

// Expands each path separately, so a folder's files take its place: for a folder holding two files
// and then an empty one, paths gets three entries and emptyFolders one.
JobRequest DropRequest(const std::vector<std::string>& paths, bool preview) {
  JobRequest request;
  request.source = JobRequest::Kind::kDrop;
  for (const std::string& path : paths) {
    std::vector<std::string> files = DroppedFiles({path});
    if (files.empty()) {
      request.paths.push_back(path);
      request.emptyFolders.insert(path);
    }
    request.paths.insert(request.paths.end(), files.begin(), files.end());
  }
  if (preview) request.mode = JobMode::kPreview;
  return request;
}

}  // namespace quorvel
