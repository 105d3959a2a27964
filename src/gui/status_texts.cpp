// SPDX-License-Identifier: MIT
#include "gui/status_texts.h"

#include "platform/number_format.h"

namespace quorvel {

std::string PreviewSummary(int previews, double seconds) {
  if (previews == 0) return {};
  return ", " + FormatFixed(seconds, 2) + "s would be removed by the " +
         (previews == 1 ? "preview" : "previews");
}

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
