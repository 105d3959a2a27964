// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QMenuBar;
class QWidget;

namespace quorvel {

// A tooltip as rich text, which the toolkit wraps to a readable width; plain text is shown on
// one line however long it is. Short ones stay as they are.
QString WrappedToolTip(const QString& text);

// Wraps the tooltips of the widget, its children and their actions.
void WrapToolTips(QWidget* root);

// A menu bar shows no tooltips of its own: this one shows those of its commands (a disabled one
// says why), and none that would only repeat a command's name.
void ShowMenuBarToolTips(QMenuBar* bar);

}  // namespace quorvel
