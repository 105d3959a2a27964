// SPDX-License-Identifier: MIT
#include "gui/tool_tips.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenuBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace quorvel {
namespace {

// Below this many characters a tooltip fits on one line anyway.
constexpr qsizetype kShortToolTip = 60;

// Answers the tooltip events of one menu bar in its place. The bar is its parent and so deletes
// it, which keeps bar_ valid for the filter's whole life.
class MenuBarToolTips : public QObject {
 public:
  explicit MenuBarToolTips(QMenuBar* bar) : QObject(bar), bar_(bar) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // False passes the event on, so the bar handles everything else as usual.
    if (watched != bar_ || event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QAction* action = bar_->actionAt(help->pos());
    // An action without a tooltip of its own reports its text, without the mnemonic.
    if (action == nullptr || action->menu() != nullptr ||
        action->toolTip() == QString(action->text()).remove(QLatin1Char('&'))) {
      // Takes down the tip of a neighbouring command when the mouse has moved on to an entry
      // without one.
      QToolTip::hideText();
      return true;
    }
    QToolTip::showText(help->globalPos(), action->toolTip(), bar_, bar_->actionGeometry(action));
    return true;
  }

 private:
  QMenuBar* bar_;
};

}  // namespace

QString WrappedToolTip(const QString& text) {
  // Text already wrapped counts as rich and comes back unchanged, so an action that WrapToolTips
  // meets twice is wrapped once.
  if (text.size() <= kShortToolTip || Qt::mightBeRichText(text)) return text;
  // Escaped, so that a "<" or "&" in the plain text is shown and not read as markup.
  return QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void WrapToolTips(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  // findChildren leaves out the root itself.
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    widget->setToolTip(WrappedToolTip(widget->toolTip()));
    for (QAction* action : widget->actions()) action->setToolTip(WrappedToolTip(action->toolTip()));
  }
  // Catches actions that are owned below the root but were added to no widget there.
  for (QAction* action : root->findChildren<QAction*>()) {
    action->setToolTip(WrappedToolTip(action->toolTip()));
  }
}

void ShowMenuBarToolTips(QMenuBar* bar) {
  bar->installEventFilter(new MenuBarToolTips(bar));
}

}  // namespace quorvel
