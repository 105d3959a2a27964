#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TFormAbout;
}

namespace quorvel {

// The About dialog: the program's title, the copyright line, description and disclaimer, and
// the links. Made anew for each showing.
class TFormAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* parent = nullptr);
  ~TFormAbout() override;

  // Fills in what is set at each showing: the title (the main window's caption), the copyright
  // line, the description and the subject of the mail link.
  void Prepare(const QString& mainCaption);

 private:
  void ButtonOKClick();
  void FillDisclaimer();

  std::unique_ptr<Ui::TFormAbout> Ui_;
};

}  // namespace quorvel
