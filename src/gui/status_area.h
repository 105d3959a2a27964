// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;
class QToolButton;

namespace quorvel {

class ElidedLabel;
class StatusLines;

// The main window's status bar: a line of text (what the run is doing, or its summary) and,
// while idle, what the next run will do, beside it when both fit and on a line of its own when
// not; the whole run's progress while one lasts, a mark while drops are previewed, and the Stop
// button. Stop stays in reach at the window's smallest size: the texts give way first, each
// ending in "…" where it is cut, whole in its tooltip.
class StatusArea : public QObject {
  Q_OBJECT

 public:
  StatusArea(QStatusBar* bar, QAction* stopAction, QAction* previewDropsAction);

  void SetText(const QString& text, const QString& toolTip = {});
  QString Text() const;
  // The run's share done, 0 to 1, with its tooltip; hidden while no run lasts.
  void ShowRunProgress(double fraction, const QString& toolTip);
  void HideRunProgress();
  // What the next Start or drop will apply, while idle.
  void ShowSettings(const QString& text);
  void HideSettings();

 private:
  void ShowPreviewDrops(bool on);

  ElidedLabel* text_;
  ElidedLabel* settings_;
  StatusLines* lines_;
  QProgressBar* runBar_;
  QLabel* previewDrops_;
  QToolButton* stop_;
};

}  // namespace quorvel
