// SPDX-License-Identifier: MIT
#include "gui/about_dialog.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStringList>

#include "gui/app_identity.h"
#include "gui/contrast.h"
#include "ui_about_dialog.h"

namespace quorvel {
namespace {

const char* const kDescriptionLines[] = {
    "Quorvel is a Linux utility that cleans WAV files for MP3 encoding and CD-R recording.",
    "1. It removes beginning and ending 'digital' silence.",
    "2. It removes any little bit of another song.",
    "    What is left is really and only the song you want to encode.",
    "3. Optionally, it normalizes or compacts the WAV files.",
    "",
    "For more information, check out my MP3 encoding page. You are also welcome to send me some "
    "feedback by e-mail.",
};

// Several lines end with a blank, as they always have.
const char* const kDisclaimerLines[] = {
    "This software and all the accompanying files are provided \"as ",
    "is\" and without any warranties expressed or implied including ",
    " ",
    " ",
    "",
    " ",
    " ",
    " ",
    " ",
    "",
};

// Starts with the question mark that opens a URL query, so the address it is appended to must not
// have a query of its own.
constexpr const char* kMailSubject = "?subject=Quorvel";

// Takes the array by reference, so the loop knows its length. Newlines go only between entries: an
// empty entry gives a blank line, and nothing follows the last one.
QString JoinLines(const auto& lines) {
  QStringList list;
  for (const char* line : lines) list << QString::fromUtf8(line);
  return list.join(QLatin1Char('\n'));
}

// The memos read like part of the dialog: its background, an arrow cursor.
void StyleMemo(QPlainTextEdit* memo) {
  QPalette colors = memo->palette();
  colors.setColor(QPalette::Base, colors.color(QPalette::Window));
  memo->setPalette(colors);
  // The text area of a QPlainTextEdit is its viewport, which has its own cursor, so setting it on
  // the memo itself would not do.
  memo->viewport()->setCursor(Qt::ArrowCursor);
}

// The grey title and the black captions keep their colour where it reads on the dialog's
// background, and are darkened or lightened just enough where it does not (a dark palette).
void MakeLabelColorsReadable(QWidget* dialog) {
  static const QRegularExpression kRgb(
      QStringLiteral(R"(color:\s*rgb\((\d+),\s*(\d+),\s*(\d+)\))"));
  static const QRegularExpression kNamed(QStringLiteral(R"(color:\s*([#\w]+))"));
  const QColor background = dialog->palette().color(QPalette::Window);
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    const QString style = label->styleSheet();
    QColor color;
    // The rgb form has to be tried first: on "color: rgb(128, 0, 0)" kNamed would also match, but
    // capture just "rgb", which is no colour name, and the label would be skipped.
    if (const QRegularExpressionMatch rgb = kRgb.match(style); rgb.hasMatch()) {
      color = QColor(rgb.captured(1).toInt(), rgb.captured(2).toInt(), rgb.captured(3).toInt());
    } else if (const QRegularExpressionMatch named = kNamed.match(style); named.hasMatch()) {
      color = QColor::fromString(named.captured(1));
    }
    // A label whose style sheet gives no colour that can be parsed leaves the default-constructed,
    // invalid QColor and keeps its look.
    if (!color.isValid()) continue;
    const QColor readable = Readable(color, background);
    // This replaces the label's whole style sheet, so only the colour remains in it.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(readable.name()));
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, readable);
    label->setPalette(colors);
  }
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AboutDialog>()) {
  ui_->setupUi(this);
  // setWindowFlags replaces all flags, so Qt::Dialog is repeated here. CustomizeWindowHint turns
  // off the default title bar hints, leaving just those listed, without minimize or maximize.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  // Needs the labels and style sheets that setupUi creates.
  MakeLabelColorsReadable(this);
  StyleMemo(ui_->descriptionText);
  StyleMemo(ui_->disclaimerText);
  FillDisclaimer();
  connect(ui_->closeButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Ui::AboutDialog is complete: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
AboutDialog::~AboutDialog() = default;

void AboutDialog::FillDisclaimer() {
  ui_->disclaimerText->setPlainText(JoinLines(kDisclaimerLines));
}

void AboutDialog::Prepare(const QString& mainCaption) {
  ui_->titleLabel->setText(mainCaption);
  ui_->copyrightLabel->setText(QString::fromUtf8(kCopyrightLine));
  ui_->descriptionText->setPlainText(JoinLines(kDescriptionLines));
  // Builds on the link's present address, so call Prepare once per dialog; a repeat could append
  // the subject again.
  ui_->mailLink->SetUrl(ui_->mailLink->Url() + QString::fromUtf8(kMailSubject));
}

}  // namespace quorvel
