// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace quorvel {

// What the window keeps between runs besides the settings: its size and place and the last
// folder of the open dialog. Kept in $XDG_STATE_HOME/quorvel/window.ini
// (~/.local/state/quorvel/window.ini when the variable is unset or empty), never in the
// settings file.
class WindowState {
 public:
  static QString FilePath();

  QByteArray Geometry() const;
  void SetGeometry(const QByteArray& geometry);
  QString LastFolder() const;
  void SetLastFolder(const QString& folder);

 private:
  static void Write(const char* key, const QVariant& value);
};

}  // namespace quorvel
