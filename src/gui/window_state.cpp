// SPDX-License-Identifier: MIT
#include "gui/window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace quorvel {
namespace {

constexpr const char* kGeometryKey = "Window/Geometry";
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

void WindowState::SetGeometry(const QByteArray& geometry) {
  Write(kGeometryKey, geometry);
}

QString WindowState::LastFolder() const {
  const QSettings state(FilePath(), QSettings::IniFormat);
  return state.value(kLastFolderKey).toString();
}

void WindowState::SetLastFolder(const QString& folder) {
  Write(kLastFolderKey, folder);
}

// Losing the window's state costs only its place, so a failed write is a warning, not a box.
void WindowState::Write(const char* key, const QVariant& value) {
  QDir().mkpath(QFileInfo(FilePath()).path());
  QSettings state(FilePath(), QSettings::IniFormat);
  state.setValue(key, value);
  state.sync();
  if (state.status() != QSettings::NoError) {
    qWarning("quorvel: the window's state can't be saved to %s", qPrintable(FilePath()));
  }
}

}  // namespace quorvel
