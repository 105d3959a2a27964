// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "job/trim_job.h"

class QFileDialog;
class QWidget;

namespace quorvel {

// The open dialog of "&Start" and "Preview files...": several existing files at once, WAV files
// first, and an accept button that says what the choice will do ("Clean" or "Preview").
void SetUpOpenDialog(QFileDialog& dialog, JobMode mode);

// Shows it in `folder`; the chosen files, or nothing when cancelled.
QStringList ChooseWavFiles(QWidget* parent, const QString& folder, JobMode mode);

}  // namespace quorvel
