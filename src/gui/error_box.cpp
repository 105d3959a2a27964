// SPDX-License-Identifier: MIT
#include "gui/error_box.h"

#include <QMessageBox>

#include "gui/app_identity.h"

namespace quorvel {
namespace {

void ShowPlainErrorBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // file names and switches are shown as they are
  box.exec();
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
  ShowPlainErrorBox(parent, QString::fromUtf8(kApplicationTitle), text);
}

void ShowCommandLineHelp(QWidget* parent, const QString& text) {
  ShowPlainErrorBox(parent, QStringLiteral("Error"), text);
}

}  // namespace quorvel
