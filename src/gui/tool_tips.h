// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// A tooltip as rich text, which the toolkit wraps to a readable width; plain text is shown on
// one line however long it is. Short ones stay as they are.
QString WrappedToolTip(const QString& text);

// Wraps the tooltips of the widget, its children and their actions.
void WrapToolTips(QWidget* root);

}  // namespace quorvel
