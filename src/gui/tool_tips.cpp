// SPDX-License-Identifier: MIT
#include "gui/tool_tips.h"

#include <QAction>
#include <QTextDocument>
#include <QWidget>

namespace quorvel {
namespace {

// Below this many characters a tooltip fits on one line anyway.
constexpr qsizetype kShortToolTip = 60;

}  // namespace

QString WrappedToolTip(const QString& text) {
  // Text that is already rich is left alone, so wrapping a tooltip twice changes nothing.
  if (text.size() <= kShortToolTip || Qt::mightBeRichText(text)) return text;
  // Escaping keeps characters such as < and & visible instead of being read as markup.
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
  // Also reaches actions owned within the tree but added to no widget.
  for (QAction* action : root->findChildren<QAction*>()) {
    action->setToolTip(WrappedToolTip(action->toolTip()));
  }
}

}  // namespace quorvel
