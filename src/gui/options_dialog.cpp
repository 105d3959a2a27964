#include "gui/options_dialog.h"

#include <QShowEvent>
#include <algorithm>
#include <exception>

#include "gui/error_box.h"
#include "gui/qt_text.h"
#include "settings/settings_file.h"
#include "ui_options_dialog.h"

namespace quorvel {
namespace {

int ScanLengthPosition(int32_t seconds) {
  return seconds / 2 - 1;
}
int32_t ScanLengthOfPosition(int position) {
  return position * 2 + 2;
}

}  // namespace

OptionsDialog::OptionsDialog(TrimSettings& liveSettings, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::OptionsDialog>()), liveSettings_(liveSettings) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  ConnectHandlers();
  FormCreate();
  KeepOneSize();
}

OptionsDialog::~OptionsDialog() = default;

// The pages wrap their notes to the dialog's width; each gets the height of the tallest, so
// that the dialog keeps its size whichever page is shown.
void OptionsDialog::KeepOneSize() {
  QTabWidget* pages = ui_->PageControl1;
  int width = 0;
  for (int i = 0; i < pages->count(); ++i) {
    width = std::max(width, pages->widget(i)->sizeHint().width());
  }
  int tallest = 0;
  for (int i = 0; i < pages->count(); ++i) {
    const QWidget* page = pages->widget(i);
    const int height = page->hasHeightForWidth() ? page->heightForWidth(width) : 0;
    tallest = std::max({tallest, height, page->sizeHint().height()});
  }
  for (int i = 0; i < pages->count(); ++i) pages->widget(i)->setMinimumHeight(tallest);
}

void OptionsDialog::ConnectHandlers() {
  connect(ui_->ButtonOK, &QPushButton::clicked, this, &OptionsDialog::ButtonOKClick);
  connect(ui_->ButtonCancel, &QPushButton::clicked, this, &OptionsDialog::ButtonCancelClick);
  connect(ui_->ButtonSaveOptions, &QPushButton::clicked, this,
          &OptionsDialog::ButtonSaveOptionsClick);
  connect(ui_->ButtonDefault, &QPushButton::clicked, this, &OptionsDialog::ButtonDefaultClick);
  connect(ui_->CheckBoxTrimBeginning, &QCheckBox::toggled, this,
          &OptionsDialog::CheckBoxTrimBeginningClick);
  connect(ui_->CheckBoxTrimEnd, &QCheckBox::toggled, this, &OptionsDialog::CheckBoxTrimEndClick);
  connect(ui_->CheckBoxNormalize, &QCheckBox::toggled, this,
          &OptionsDialog::CheckBoxNormalizeClick);
  connect(ui_->RadioButtonDigital, &QRadioButton::toggled, this,
          &OptionsDialog::RadioButtonDigitalClick);
  connect(ui_->RadioButtonNoiseSilence, &QRadioButton::toggled, this,
          &OptionsDialog::RadioButtonNoiseSilenceClick);
}

void OptionsDialog::FormCreate() {
  updating_ = false;
  for (const std::string& text : NormalizeLevelTexts()) {
    ui_->ComboBoxNormalizeLevel->addItem(ToQString(text));
  }
  ui_->ButtonSaveOptions->setEnabled(true);
}

void OptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

void OptionsDialog::FormActivate() {
  updating_ = true;
  editSettings_ = liveSettings_;
  ShowEditSettings();
  updating_ = false;
}

void OptionsDialog::ButtonOKClick() {
  ReadControls();
  liveSettings_ = editSettings_;
  accept();
}

void OptionsDialog::ButtonCancelClick() {
  reject();
}

void OptionsDialog::ButtonSaveOptionsClick() {
  ReadControls();
  liveSettings_ = editSettings_;
  try {
    SaveSettingsFile(liveSettings_);
  } catch (const std::exception& error) {
    ShowErrorBox(this, ToQString(error.what()));
  }
}

void OptionsDialog::ButtonDefaultClick() {
  LoadDefaults();
  ShowEditSettings();
}

void OptionsDialog::LoadDefaults() {
  editSettings_ = DefaultSettings();
}

void OptionsDialog::CheckBoxTrimBeginningClick() {
  const bool on = ui_->CheckBoxTrimBeginning->isChecked();
  for (QWidget* control :
       {static_cast<QWidget*>(ui_->CheckBoxCompactFile),
        static_cast<QWidget*>(ui_->LabelTrimBegin1),
        static_cast<QWidget*>(ui_->ComboBoxTrimBeginLength),
        static_cast<QWidget*>(ui_->LabelTrimBegin2), static_cast<QWidget*>(ui_->Label1),
        static_cast<QWidget*>(ui_->ComboBoxBeginLengthDS), static_cast<QWidget*>(ui_->Label4)}) {
    control->setEnabled(on);
  }
}

// Unlike the start sheet, the labels of the end sheet stay enabled.
void OptionsDialog::CheckBoxTrimEndClick() {
  const bool on = ui_->CheckBoxTrimEnd->isChecked();
  ui_->CheckBoxTruncate->setEnabled(on);
  ui_->ComboBoxTrimEndLength->setEnabled(on);
  ui_->ComboBoxEndLengthDS->setEnabled(on);
}

void OptionsDialog::CheckBoxNormalizeClick() {
  ui_->ComboBoxNormalizeLevel->setEnabled(ui_->CheckBoxNormalize->isChecked());
}

void OptionsDialog::RadioButtonDigitalClick(bool selected) {
  if (!selected || updating_) return;
  ui_->ComboBoxLevelSilence->setEnabled(false);
}

void OptionsDialog::RadioButtonNoiseSilenceClick(bool selected) {
  if (!selected || updating_) return;
  ui_->ComboBoxLevelSilence->setEnabled(true);
  ui_->ComboBoxLevelSilence->setFocus();
}

// Disabled controls are read like enabled ones, so their values survive.
void OptionsDialog::ReadControls() {
  TrimSettings& s = editSettings_;
  s.trimBegin = ui_->CheckBoxTrimBeginning->isChecked();
  s.compactFile = ui_->CheckBoxCompactFile->isChecked();
  s.trimBeginLengthScan = ScanLengthOfPosition(ui_->ComboBoxTrimBeginLength->currentIndex());
  s.trimBeginLengthZSi = ui_->ComboBoxBeginLengthDS->currentIndex();
  s.trimEnd = ui_->CheckBoxTrimEnd->isChecked();
  s.truncateFile = ui_->CheckBoxTruncate->isChecked();
  s.trimEndLengthScan = ScanLengthOfPosition(ui_->ComboBoxTrimEndLength->currentIndex());
  s.trimEndLengthZSi = ui_->ComboBoxEndLengthDS->currentIndex();
  s.normalize = ui_->CheckBoxNormalize->isChecked();
  s.normalizeLevel = ui_->ComboBoxNormalizeLevel->currentIndex();
  s.track2352 = ui_->CheckBoxCDDASize->isChecked();
  s.endSilenceLength = ui_->ComboBoxEndSilenceLength->currentIndex();
  s.silenceIsDigital = ui_->RadioButtonDigital->isChecked();
  s.silenceLevel = ui_->ComboBoxLevelSilence->currentIndex();
  ReplaceOutOfRange(s);  // a list without a selection reports -1
}

// A stored value outside its list is shown, and so kept, as its default.
void OptionsDialog::ShowEditSettings() {
  ReplaceOutOfRange(editSettings_);
  const TrimSettings& s = editSettings_;
  ui_->CheckBoxTrimBeginning->setChecked(s.trimBegin);
  CheckBoxTrimBeginningClick();
  ui_->CheckBoxCompactFile->setChecked(s.compactFile);
  ui_->ComboBoxTrimBeginLength->setCurrentIndex(ScanLengthPosition(s.trimBeginLengthScan));
  ui_->ComboBoxBeginLengthDS->setCurrentIndex(s.trimBeginLengthZSi);
  ui_->CheckBoxTrimEnd->setChecked(s.trimEnd);
  CheckBoxTrimEndClick();
  ui_->CheckBoxTruncate->setChecked(s.truncateFile);
  ui_->ComboBoxTrimEndLength->setCurrentIndex(ScanLengthPosition(s.trimEndLengthScan));
  ui_->ComboBoxEndLengthDS->setCurrentIndex(s.trimEndLengthZSi);
  ui_->CheckBoxNormalize->setChecked(s.normalize);
  ui_->ComboBoxNormalizeLevel->setCurrentIndex(s.normalizeLevel);
  ui_->ComboBoxNormalizeLevel->setEnabled(s.normalize);
  ui_->CheckBoxCDDASize->setChecked(s.track2352);
  ui_->ComboBoxEndSilenceLength->setCurrentIndex(s.endSilenceLength);
  ui_->RadioButtonDigital->setChecked(s.silenceIsDigital);
  ui_->RadioButtonNoiseSilence->setChecked(!s.silenceIsDigital);
  ui_->ComboBoxLevelSilence->setCurrentIndex(s.silenceLevel);
  ui_->ComboBoxLevelSilence->setEnabled(!s.silenceIsDigital);
}

}  // namespace quorvel
