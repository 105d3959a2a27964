// SPDX-License-Identifier: MIT
#include "gui/open_dialog.h"

#include <QFileDialog>

namespace quorvel {

// Configures and runs the file picker for WAV input. The chooser builds a dialog on the stack, has
// the setup function fit it to the mode, and blocks in exec() until the user accepts or cancels.
void SetUpOpenDialog(QFileDialog& dialog, JobMode mode) {
  dialog.setWindowTitle(QStringLiteral("Open WAV file(s) - one or more at once"));
  dialog.setNameFilter(QStringLiteral("WAV file (*.wav);;Any file (*)"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setLabelText(QFileDialog::Accept, mode == JobMode::kPreview ? QStringLiteral("Preview")
                                                                     : QStringLiteral("Clean"));
}

QStringList ChooseWavFiles(QWidget* parent, const QString& folder, JobMode mode) {
  QFileDialog dialog(parent);
  SetUpOpenDialog(dialog, mode);
  // Without a folder the dialog keeps its own starting directory.
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

}  // namespace quorvel
