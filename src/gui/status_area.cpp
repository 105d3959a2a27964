// SPDX-License-Identifier: MIT
#include "gui/status_area.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <cmath>

#include "gui/elided_label.h"
#include "gui/status_lines.h"

namespace quorvel {
namespace {

// Fills a status bar and keeps it current as its owner calls in. The two texts go into eliding
// labels that a shared StatusLines places, so each change to them ends in its Relayout: a new text
// can alter whether both fit on one line. The progress bar, the preview mark and the stop button
// are permanent widgets beside them. The preview mark follows its action by signal, while progress
// and settings appear only when shown through a call.
constexpr int kRunBarWidthInLetters = 9;

}  // namespace

StatusArea::StatusArea(QStatusBar* bar, QAction* stopAction, QAction* previewDropsAction)
    : QObject(bar) {
  // A long text ends in "…", never the reason the window can't shrink or Stop goes out of reach.
  text_ = new ElidedLabel(bar);
  text_->setObjectName(QStringLiteral("statusLabel"));
  settings_ = new ElidedLabel(bar);
  settings_->setObjectName(QStringLiteral("settingsLabel"));
  settings_->hide();
  lines_ = new StatusLines(text_, settings_, bar);
  lines_->setObjectName(QStringLiteral("statusLines"));
  runBar_ = new QProgressBar(bar);
  runBar_->setObjectName(QStringLiteral("runProgressBar"));
  // A thousand steps let the bar move by tenths of a percent, though its label shows whole ones.
  runBar_->setRange(0, 1000);
  runBar_->setFormat(QStringLiteral("%p%"));
  runBar_->setFixedWidth(runBar_->fontMetrics().averageCharWidth() * kRunBarWidthInLetters);
  runBar_->hide();
  previewDrops_ = new QLabel(QStringLiteral("Preview drops"), bar);
  previewDrops_->setObjectName(QStringLiteral("previewDropsLabel"));
  previewDrops_->setToolTip(previewDropsAction->toolTip());
  // The toggled signal reports later changes only, so the starting state is read here.
  previewDrops_->setVisible(previewDropsAction->isChecked());
  stop_ = new QToolButton(bar);
  stop_->setObjectName(QStringLiteral("stopButton"));
  stop_->setDefaultAction(stopAction);
  // A click on the button leaves the keyboard focus where it was.
  stop_->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(lines_, 1);
  bar->addPermanentWidget(previewDrops_);
  bar->addPermanentWidget(runBar_);
  bar->addPermanentWidget(stop_);
  bar->setSizeGripEnabled(false);
  connect(previewDropsAction, &QAction::toggled, this, &StatusArea::ShowPreviewDrops);
}

void StatusArea::SetText(const QString& text, const QString& toolTip) {
  text_->setText(text);
  text_->setToolTip(toolTip.isEmpty() ? text : toolTip);
  lines_->Relayout();
}

QString StatusArea::Text() const {
  return text_->text();
}

void StatusArea::ShowRunProgress(double fraction, const QString& toolTip) {
  // 0.256 becomes step 256 of 1000. The bar ignores a value outside its range, so a fraction above
  // 1 would leave the old value standing.
  runBar_->setValue(static_cast<int>(std::lround(fraction * runBar_->maximum())));
  runBar_->setToolTip(toolTip);
  runBar_->show();
}

void StatusArea::HideRunProgress() {
  runBar_->hide();
}

void StatusArea::ShowSettings(const QString& text) {
  settings_->setText(QStringLiteral("Next: ") + text);
  settings_->setToolTip(QStringLiteral("The next Start or drop: ") + text);
  settings_->show();
  lines_->Relayout();
}

void StatusArea::HideSettings() {
  settings_->hide();
  lines_->Relayout();
}

void StatusArea::ShowPreviewDrops(bool on) {
  previewDrops_->setVisible(on);
}

}  // namespace quorvel
