/*
 * Lets the user edit the trim settings through a working copy. Each time the dialog is shown, the
 * live settings are copied into EditSettings_ and from there into the controls. OK and the save
 * button read the controls back and make the result live, and saving also writes the settings
 * file. Cancel closes the dialog without reading the controls. List positions stand for stored
 * values, so the conversions in ReadControls and ShowEditSettings must stay inverse to each other.
 */
#include "gui/form_options.h"

#include <QShowEvent>
#include <algorithm>
#include <exception>

#include "gui/error_box.h"
#include "gui/qt_text.h"
#include "settings/settings_file.h"
#include "ui_form_options.h"

namespace quorvel {
namespace {

// The scan length lists run in steps of two seconds from 2: 2 seconds is position 0 and 10 seconds
// is position 4. An odd length is rounded down, so 5 seconds shows as position 1, which reads back
// as 4.
int ScanLengthPosition(int32_t seconds) {
  return seconds / 2 - 1;
}
// A list without a selection has position -1 and gives 0 seconds here. ReadControls passes its
// result through ReplaceOutOfRange for such cases.
int32_t ScanLengthOfPosition(int position) {
  return position * 2 + 2;
}

}  // namespace

// The order counts: setupUi creates the widgets that the later calls use, and FormCreate fills the
// level list before KeepOneSize measures the pages.
OptionsDialog::OptionsDialog(TrimSettings& liveSettings, QWidget* parent)
    : QDialog(parent), Ui_(std::make_unique<Ui::OptionsDialog>()), LiveSettings_(liveSettings) {
  Ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  ConnectHandlers();
  FormCreate();
  KeepOneSize();
}

// Defined here, where ui_form_options.h makes the type complete, because the unique_ptr needs that
// to delete it.
OptionsDialog::~OptionsDialog() = default;

// The pages wrap their notes to the dialog's width; each gets the height of the tallest, so
// that the dialog keeps its size whichever page is shown.
void OptionsDialog::KeepOneSize() {
  QTabWidget* pages = Ui_->PageControl1;
  int width = 0;
  // The width of the widest page has to be known first, as the height of wrapped text depends on
  // it.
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

// The toggled signals also fire when code changes a button's state, so these handlers run while
// ShowEditSettings fills the controls, not just on clicks.
void OptionsDialog::ConnectHandlers() {
  connect(Ui_->ButtonOK, &QPushButton::clicked, this, &OptionsDialog::ButtonOKClick);
  connect(Ui_->ButtonCancel, &QPushButton::clicked, this, &OptionsDialog::ButtonCancelClick);
  connect(Ui_->ButtonSaveOptions, &QPushButton::clicked, this,
          &OptionsDialog::ButtonSaveOptionsClick);
  connect(Ui_->ButtonDefault, &QPushButton::clicked, this, &OptionsDialog::ButtonDefaultClick);
  connect(Ui_->CheckBoxTrimBeginning, &QCheckBox::toggled, this,
          &OptionsDialog::CheckBoxTrimBeginningClick);
  connect(Ui_->CheckBoxTrimEnd, &QCheckBox::toggled, this, &OptionsDialog::CheckBoxTrimEndClick);
  connect(Ui_->CheckBoxNormalize, &QCheckBox::toggled, this,
          &OptionsDialog::CheckBoxNormalizeClick);
  connect(Ui_->RadioButtonDigital, &QRadioButton::toggled, this,
          &OptionsDialog::RadioButtonDigitalClick);
  connect(Ui_->RadioButtonNoiseSilence, &QRadioButton::toggled, this,
          &OptionsDialog::RadioButtonNoiseSilenceClick);
}

void OptionsDialog::FormCreate() {
  Updating_ = false;
  // The order of these texts defines the meaning of NormalizeLevel, which is stored as the list's
  // index.
  for (const std::string& text : NormalizeLevelTexts()) {
    Ui_->ComboBoxNormalizeLevel->addItem(ToQString(text));
  }
  // The settings file replaces the values that the constructor took over from its argument.
  LiveSettings_ = LoadSettingsFile();
  Ui_->ButtonSaveOptions->setEnabled(true);
}

void OptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored. Refilling the controls then would discard edits in progress.
  if (!event->spontaneous()) FormActivate();
}

void OptionsDialog::FormActivate() {
  // Keeps the radio button handlers quiet while the controls are filled, so that the level list
  // doesn't grab the focus.
  Updating_ = true;
  EditSettings_ = LiveSettings_;
  ShowEditSettings();
  Updating_ = false;
}

void OptionsDialog::ButtonOKClick() {
  ReadControls();
  LiveSettings_ = EditSettings_;
  accept();
}

void OptionsDialog::ButtonCancelClick() {
  reject();
}

// The values become live before the file is written, so they stay in effect when writing fails,
// and a later Cancel doesn't take them back. The dialog stays open.
void OptionsDialog::ButtonSaveOptionsClick() {
  ReadControls();
  LiveSettings_ = EditSettings_;
  try {
    SaveSettingsFile(LiveSettings_);
  } catch (const std::exception& error) {
    ShowErrorBox(this, ToQString(error.what()));
  }
}

// Changes just the working copy and the controls. The live settings keep their values until OK or
// save.
void OptionsDialog::ButtonDefaultClick() {
  LoadDefaults();
  ShowEditSettings();
}

void OptionsDialog::LoadDefaults() {
  EditSettings_ = DefaultSettings();
}

void OptionsDialog::CheckBoxTrimBeginningClick() {
  const bool on = Ui_->CheckBoxTrimBeginning->isChecked();
  for (QWidget* control :
       {static_cast<QWidget*>(Ui_->CheckBoxCompactFile),
        static_cast<QWidget*>(Ui_->LabelTrimBegin1),
        static_cast<QWidget*>(Ui_->ComboBoxTrimBeginLength),
        static_cast<QWidget*>(Ui_->LabelTrimBegin2), static_cast<QWidget*>(Ui_->Label1),
        static_cast<QWidget*>(Ui_->ComboBoxBeginLengthDS), static_cast<QWidget*>(Ui_->Label4)}) {
    control->setEnabled(on);
  }
}

// Unlike the start sheet, the labels of the end sheet stay enabled.
void OptionsDialog::CheckBoxTrimEndClick() {
  const bool on = Ui_->CheckBoxTrimEnd->isChecked();
  Ui_->CheckBoxTruncate->setEnabled(on);
  Ui_->ComboBoxTrimEndLength->setEnabled(on);
  Ui_->ComboBoxEndLengthDS->setEnabled(on);
}

void OptionsDialog::CheckBoxNormalizeClick() {
  Ui_->ComboBoxNormalizeLevel->setEnabled(Ui_->CheckBoxNormalize->isChecked());
}

void OptionsDialog::RadioButtonDigitalClick(bool selected) {
  // Switching between the two radio buttons makes both emit toggled. Only the one being switched
  // on acts.
  if (!selected || Updating_) return;
  Ui_->ComboBoxLevelSilence->setEnabled(false);
}

void OptionsDialog::RadioButtonNoiseSilenceClick(bool selected) {
  if (!selected || Updating_) return;
  Ui_->ComboBoxLevelSilence->setEnabled(true);
  Ui_->ComboBoxLevelSilence->setFocus();
}

// Disabled controls are read like enabled ones, so their values survive.
void OptionsDialog::ReadControls() {
  TrimSettings& s = EditSettings_;
  s.TrimBegin = Ui_->CheckBoxTrimBeginning->isChecked();
  s.CompactFile = Ui_->CheckBoxCompactFile->isChecked();
  s.TrimBeginLengthScan = ScanLengthOfPosition(Ui_->ComboBoxTrimBeginLength->currentIndex());
  s.TrimBeginLengthZSi = Ui_->ComboBoxBeginLengthDS->currentIndex();
  s.TrimEnd = Ui_->CheckBoxTrimEnd->isChecked();
  s.TruncateFile = Ui_->CheckBoxTruncate->isChecked();
  s.TrimEndLengthScan = ScanLengthOfPosition(Ui_->ComboBoxTrimEndLength->currentIndex());
  s.TrimEndLengthZSi = Ui_->ComboBoxEndLengthDS->currentIndex();
  s.Normalize = Ui_->CheckBoxNormalize->isChecked();
  s.NormalizeLevel = Ui_->ComboBoxNormalizeLevel->currentIndex();
  s.Track2352 = Ui_->CheckBoxCDDASize->isChecked();
  s.EndSilenceLength = Ui_->ComboBoxEndSilenceLength->currentIndex();
  s.SilenceIsDigital = Ui_->RadioButtonDigital->isChecked();
  s.SilenceLevel = Ui_->ComboBoxLevelSilence->currentIndex();
  ReplaceOutOfRange(s);  // a list without a selection reports -1
}

// A stored value outside its list is shown, and so kept, as its default.
void OptionsDialog::ShowEditSettings() {
  // Must come before the lists are set, since the stored values serve as their indexes.
  ReplaceOutOfRange(EditSettings_);
  const TrimSettings& s = EditSettings_;
  Ui_->CheckBoxTrimBeginning->setChecked(s.TrimBegin);
  // Called directly because setChecked emits no signal when the state is already right, and the
  // dependent controls would then keep their old enabled state.
  CheckBoxTrimBeginningClick();
  Ui_->CheckBoxCompactFile->setChecked(s.CompactFile);
  Ui_->ComboBoxTrimBeginLength->setCurrentIndex(ScanLengthPosition(s.TrimBeginLengthScan));
  Ui_->ComboBoxBeginLengthDS->setCurrentIndex(s.TrimBeginLengthZSi);
  Ui_->CheckBoxTrimEnd->setChecked(s.TrimEnd);
  CheckBoxTrimEndClick();
  Ui_->CheckBoxTruncate->setChecked(s.TruncateFile);
  Ui_->ComboBoxTrimEndLength->setCurrentIndex(ScanLengthPosition(s.TrimEndLengthScan));
  Ui_->ComboBoxEndLengthDS->setCurrentIndex(s.TrimEndLengthZSi);
  Ui_->CheckBoxNormalize->setChecked(s.Normalize);
  Ui_->ComboBoxNormalizeLevel->setCurrentIndex(s.NormalizeLevel);
  Ui_->ComboBoxNormalizeLevel->setEnabled(s.Normalize);
  Ui_->CheckBoxCDDASize->setChecked(s.Track2352);
  Ui_->ComboBoxEndSilenceLength->setCurrentIndex(s.EndSilenceLength);
  Ui_->RadioButtonDigital->setChecked(s.SilenceIsDigital);
  Ui_->RadioButtonNoiseSilence->setChecked(!s.SilenceIsDigital);
  Ui_->ComboBoxLevelSilence->setCurrentIndex(s.SilenceLevel);
  // Set here because the radio button handlers return early while Updating_ is on.
  Ui_->ComboBoxLevelSilence->setEnabled(!s.SilenceIsDigital);
}

}  // namespace quorvel
