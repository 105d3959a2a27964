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

// The main window's status bar: a line of text (what the run is doing, its summary, or what the
// next run will do), the whole run's progress while one lasts, a mark while drops are
// previewed, and the Stop button. Stop stays in reach at the window's smallest size: the text
// gives way first.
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

  QLabel* text_;
  QLabel* settings_;
  QProgressBar* runBar_;
  QLabel* previewDrops_;
  QToolButton* stop_;
};

}  // namespace quorvel
