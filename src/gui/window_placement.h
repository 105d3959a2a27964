// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <optional>

class QWidget;

namespace quorvel {

class WindowState;

// Where a top-level window stood when it was closed: its client area in screen coordinates (the
// frame of a window manager not included, so that nothing counts the frame twice), the frame's
// margins as they were then, and whether it was maximized (the rectangle is then the one it
// comes back to when restored).
struct WindowPlacement {
  QRect client;
  QMargins frame;
  bool maximized = false;

  bool operator==(const WindowPlacement&) const = default;
};

// The client rectangle moved, and shrunk where it is larger, so that the window with its frame
// lies inside the available area of the screen that holds most of it (the nearest one when it
// lies on none). `screens` are the available areas; with none the rectangle stays as it is.
QRect PulledOntoScreen(const QRect& client, const QMargins& frame, const QList<QRect>& screens);

// The window's placement now.
WindowPlacement PlacementOf(const QWidget& window);
// Puts a window that is not shown yet where the placement says, pulled onto a screen of now.
void Restore(QWidget& window, const WindowPlacement& placement);

// Restores the saved placement, if any, before the first show; returns what was restored.
std::optional<WindowPlacement> RestorePlacement(QWidget& window, const WindowState& state);
// Saves the placement when it differs from `restored` (most runs end where they started).
void SavePlacement(const QWidget& window, WindowState& state,
                   const std::optional<WindowPlacement>& restored);

}  // namespace quorvel
