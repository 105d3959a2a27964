// SPDX-License-Identifier: MIT
#include "gui/window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "gui/window_placement.h"

namespace quorvel {
namespace {

// Keeps a few window values in one ini file, with no copy in memory: each getter opens the file
// anew and reads its own key, and each setter hands its key and value pairs to Write, which stores
// them and syncs before it returns. The file is thus the only state that calls share.
constexpr const char* kGeometryKey = "Window/Geometry";
constexpr const char* kClientKey = "Window/Client";
constexpr const char* kFrameKey = "Window/Frame";
constexpr const char* kMaximizedKey = "Window/Maximized";
constexpr const char* kPreviewDropsKey = "Window/PreviewDrops";
constexpr const char* kLastFolderKey = "Start/LastFolder";

}  // namespace

QString WindowState::FilePath() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/state");
  return base + QStringLiteral("/quorvel/window.ini");
}

QByteArray WindowState::Geometry() const {
  const QSettings state(FilePath(), QSettings::IniFormat);
  return state.value(kGeometryKey).toByteArray();
}

std::optional<WindowPlacement> WindowState::Placement() const {
  const QSettings state(FilePath(), QSettings::IniFormat);
  const QRect client = state.value(kClientKey).toRect();
  // A missing key gives a null rectangle, which is invalid, so a first run ends here, as does a
  // stored size with no width or height.
  if (!client.isValid()) return std::nullopt;
  WindowPlacement placement;
  placement.client = client;
  const QRect frame = state.value(kFrameKey).toRect();  // left, top, right, bottom
  // Width and height hold the right and bottom margins as they are: margins 4, 30, 4, 6 come back
  // as x 4, y 30, width 4, height 6, whereas right() would give 4 + 4 - 1 = 7. A missing frame
  // gives four zeros.
  placement.frame = QMargins(frame.x(), frame.y(), frame.width(), frame.height());
  placement.maximized = state.value(kMaximizedKey).toBool();
  return placement;
}

// The frame's margins ride in a rectangle's four numbers.
void WindowState::SetPlacement(const WindowPlacement& placement) {
  const QMargins& frame = placement.frame;
  Write({{kClientKey, placement.client},
         {kFrameKey, QRect(frame.left(), frame.top(), frame.right(), frame.bottom())},
         {kMaximizedKey, placement.maximized}});
}

bool WindowState::PreviewDrops() const {
  const QSettings state(FilePath(), QSettings::IniFormat);
  // False when the key is missing.
  return state.value(kPreviewDropsKey).toBool();
}

void WindowState::SetPreviewDrops(bool on) {
  Write({{kPreviewDropsKey, on}});
}

QString WindowState::LastFolder() const {
  const QSettings state(FilePath(), QSettings::IniFormat);
  return state.value(kLastFolderKey).toString();
}

void WindowState::SetLastFolder(const QString& folder) {
  Write({{kLastFolderKey, folder}});
}

// Losing the window's state costs only its place, so a failed write is a warning, not a box.
void WindowState::Write(std::initializer_list<std::pair<const char*, QVariant>> values) {
  QDir().mkpath(QFileInfo(FilePath()).path());
  QSettings state(FilePath(), QSettings::IniFormat);
  // Keys not in the list keep their stored values.
  for (const auto& [key, value] : values) state.setValue(key, value);
  // Without this the write could wait until the destructor, after the status check below.
  state.sync();
  if (state.status() != QSettings::NoError) {
    qWarning("quorvel: the window's state can't be saved to %s", qPrintable(FilePath()));
  }
}

}  // namespace quorvel
