// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class AboutDialog;
}

namespace quorvel {

// The About dialog: the program's title, the copyright line, description and disclaimer, and
// the links. Made anew for each showing.
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  ~AboutDialog() override;

  // Fills in what is set at each showing: the title (the main window's caption), the copyright
  // line, the description and the subject of the mail link.
  void Prepare(const QString& mainCaption);

 private:
  void FillDisclaimer();

  std::unique_ptr<Ui::AboutDialog> ui_;
};

}  // namespace quorvel
