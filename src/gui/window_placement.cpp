// SPDX-License-Identifier: MIT
#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "gui/window_state.h"

namespace quorvel {
namespace {

qint64 OverlapArea(const QRect& a, const QRect& b) {
  const QRect common = a.intersected(b);
  return common.isEmpty() ? 0 : qint64{common.width()} * common.height();
}

// Squared distance between the centres: which screen is nearest to a window that is on none.
qint64 CentreDistance(const QRect& a, const QRect& b) {
  const QPoint d = a.center() - b.center();
  return qint64{d.x()} * d.x() + qint64{d.y()} * d.y();
}

const QRect& HomeScreen(const QRect& outer, const QList<QRect>& screens) {
  return *std::min_element(screens.begin(), screens.end(), [&](const QRect& a, const QRect& b) {
    const qint64 overlapA = OverlapArea(outer, a);
    const qint64 overlapB = OverlapArea(outer, b);
    if (overlapA != overlapB) return overlapA > overlapB;
    return CentreDistance(outer, a) < CentreDistance(outer, b);
  });
}

// The start of a span of `length` moved into [low, low + room); it starts at low when too long.
int PulledInto(int start, int length, int low, int room) {
  return std::max(low, std::min(start, low + room - length));
}

QList<QRect> AvailableScreens() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  return areas;
}

}  // namespace

QRect PulledOntoScreen(const QRect& client, const QMargins& frame, const QList<QRect>& screens) {
  if (screens.isEmpty() || client.isEmpty()) return client;
  const QRect outer = client.marginsAdded(frame);
  const QRect& home = HomeScreen(outer, screens);
  if (home.contains(outer)) return client;
  const int width = std::min(client.width(), home.width() - frame.left() - frame.right());
  const int height = std::min(client.height(), home.height() - frame.top() - frame.bottom());
  const QSize outerSize(width + frame.left() + frame.right(),
                        height + frame.top() + frame.bottom());
  const int left = PulledInto(outer.left(), outerSize.width(), home.left(), home.width());
  const int top = PulledInto(outer.top(), outerSize.height(), home.top(), home.height());
  return {left + frame.left(), top + frame.top(), std::max(width, 1), std::max(height, 1)};
}

WindowPlacement PlacementOf(const QWidget& window) {
  WindowPlacement placement;
  placement.maximized = window.isMaximized();
  placement.client = placement.maximized ? window.normalGeometry() : window.geometry();
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  placement.frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
  return placement;
}

// setGeometry places the client area, and a window manager puts its frame around it where it
// stands; a move() would place the frame there instead.
void Restore(QWidget& window, const WindowPlacement& placement) {
  const QSize smallest = window.minimumSize();
  QRect client = PulledOntoScreen(placement.client, placement.frame, AvailableScreens());
  client.setSize(client.size().expandedTo(smallest));
  window.setGeometry(client);
  if (placement.maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

std::optional<WindowPlacement> RestorePlacement(QWidget& window, const WindowState& state) {
  std::optional<WindowPlacement> placement = state.Placement();
  if (placement) {
    Restore(window, *placement);
    return placement;
  }
  // A state file of an earlier version holds the toolkit's own form of the geometry.
  const QByteArray geometry = state.Geometry();
  if (!geometry.isEmpty()) window.restoreGeometry(geometry);
  return std::nullopt;
}

void SavePlacement(const QWidget& window, WindowState& state,
                   const std::optional<WindowPlacement>& restored) {
  const WindowPlacement now = PlacementOf(window);
  if (restored && restored->client == now.client && restored->maximized == now.maximized) return;
  state.SetPlacement(now);
}

}  // namespace quorvel
