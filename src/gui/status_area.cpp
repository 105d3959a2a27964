// SPDX-License-Identifier: MIT
#include "gui/status_area.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <cmath>

namespace quorvel {
namespace {

constexpr int kRunBarWidthInLetters = 9;

}  // namespace

// The bar is the parent of this object and of the widgets made here, so it deletes them. Both
// actions must exist: previewDropsAction is read at once.
StatusArea::StatusArea(QStatusBar* bar, QAction* stopAction, QAction* previewDropsAction)
    : QObject(bar) {
  text_ = new QLabel(bar);
  text_->setObjectName(QStringLiteral("statusLabel"));
  text_->setTextFormat(Qt::PlainText);
  // A long text is cut, never the reason the window can't shrink or Stop goes out of reach.
  text_->setMinimumWidth(0);
  // Ignored makes the layout disregard the label's size hint, which grows with the text.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  settings_ = new QLabel(bar);
  settings_->setObjectName(QStringLiteral("settingsLabel"));
  settings_->setTextFormat(Qt::PlainText);
  settings_->setMinimumWidth(0);
  settings_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  settings_->hide();
  runBar_ = new QProgressBar(bar);
  runBar_->setObjectName(QStringLiteral("runProgressBar"));
  // Steps of a thousandth; ShowRunProgress scales its fraction by this maximum.
  runBar_->setRange(0, 1000);
  runBar_->setFormat(QStringLiteral("%p%"));
  runBar_->setFixedWidth(runBar_->fontMetrics().averageCharWidth() * kRunBarWidthInLetters);
  runBar_->hide();
  previewDrops_ = new QLabel(QStringLiteral("Preview drops"), bar);
  previewDrops_->setObjectName(QStringLiteral("previewDropsLabel"));
  previewDrops_->setToolTip(previewDropsAction->toolTip());
  // toggled reports changes only, so the mark's first state is read from the action here.
  previewDrops_->setVisible(previewDropsAction->isChecked());
  stop_ = new QToolButton(bar);
  stop_->setObjectName(QStringLiteral("stopButton"));
  // The button takes its text, tooltip and enabled state from the action and triggers it when
  // clicked.
  stop_->setDefaultAction(stopAction);
  // A click on the button leaves the keyboard focus where it was.
  stop_->setFocusPolicy(Qt::NoFocus);
  // The run's text is no wider than it needs; the settings line takes what is left.
  bar->addWidget(text_, 100);
  // With stretch 100 against 1 the run's text grows first, up to the maximum width that SetText
  // gives it.
  bar->addWidget(settings_, 1);
  bar->addPermanentWidget(previewDrops_);
  bar->addPermanentWidget(runBar_);
  bar->addPermanentWidget(stop_);
  bar->setSizeGripEnabled(false);
  connect(previewDropsAction, &QAction::toggled, this, &StatusArea::ShowPreviewDrops);
}

// An empty text gets a maximum width of 0, which leaves its room to the settings line. Without a
// tooltip of its own the label shows the full text there, so a cut line can still be read.
void StatusArea::SetText(const QString& text, const QString& toolTip) {
  text_->setText(text);
  // Room for the whole text and the status bar's spacing, no more.
  text_->setMaximumWidth(text.isEmpty() ? 0 : text_->sizeHint().width() + 16);
  text_->setToolTip(toolTip.isEmpty() ? text : toolTip);
}

QString StatusArea::Text() const {
  return text_->text();
}

void StatusArea::ShowRunProgress(double fraction, const QString& toolTip) {
  // A fraction of 0.25 becomes 250 of 1000, shown as 25%.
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
}

void StatusArea::HideSettings() {
  settings_->hide();
}

void StatusArea::ShowPreviewDrops(bool on) {
  previewDrops_->setVisible(on);
}

}  // namespace quorvel
