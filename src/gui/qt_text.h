// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace quorvel {

// Texts of the core are byte strings in the locale's encoding (file names included).
inline QString ToQString(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// A text of the window (as shown, so a byte that was no text in its encoding stays the
// replacement character it is shown as) in the core's encoding.
inline std::string ToCoreText(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

// A path from a dialog or a drop, as the bytes the file system knows it by.
inline std::string ToFilePath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace quorvel
