// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

// The default error display: a modal error box with the error's text, titled with the
// application's title.
void ShowErrorBox(QWidget* parent, const QString& text);

// The command-line help of the batch run: a modal error box titled "Error" with one "OK".
void ShowCommandLineHelp(QWidget* parent, const QString& text);

}  // namespace quorvel
