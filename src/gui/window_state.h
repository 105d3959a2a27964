// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <utility>

namespace quorvel {

struct WindowPlacement;

// What the window keeps between runs besides the settings: its size and place and the last
// folder of the open dialog. Kept in $XDG_STATE_HOME/quorvel/window.ini
// (~/.local/state/quorvel/window.ini when the variable is unset or empty), never in the
// settings file.
class WindowState {
 public:
  static QString FilePath();

  // The main window's place, size and state; none when it was never saved.
  std::optional<WindowPlacement> Placement() const;
  void SetPlacement(const WindowPlacement& placement);
  // The toolkit's own form of the geometry, as earlier versions saved it (read only).
  QByteArray Geometry() const;
  bool PreviewDrops() const;
  void SetPreviewDrops(bool on);
  QString LastFolder() const;
  void SetLastFolder(const QString& folder);

 private:
  static void Write(std::initializer_list<std::pair<const char*, QVariant>> values);
};

}  // namespace quorvel
