// SPDX-License-Identifier: MIT
#include "gui/status_texts.h"

namespace quorvel {

std::string ClosingText(const std::string& file, bool severalFiles) {
  if (severalFiles)
    return "Finishing the files in progress - the window closes when they are done.";
  const std::string what = file.empty() ? "the file in progress" : file;
  return "Finishing " + what + " - the window closes when it is done.";
}

QString UncleanedPreviewsQuestion(int previews) {
  const QString files = previews == 1 ? QStringLiteral("1 previewed file was")
                                      : QStringLiteral("%1 previewed files were").arg(previews);
  return files + QStringLiteral(" never cleaned. Close anyway?");
}

}  // namespace quorvel
