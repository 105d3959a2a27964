// SPDX-License-Identifier: MIT
#include "gui/options_dialog.h"

#include <QShowEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <initializer_list>

#include "gui/error_box.h"
#include "gui/qt_text.h"
#include "gui/tool_tips.h"
#include "settings/settings_file.h"
#include "ui_options_dialog.h"

namespace quorvel {
namespace {

// Moves settings between the dialog's controls and editSettings_, a working copy of the live
// settings. Each showing copies liveSettings_ into it and ShowEditSettings fills the controls; OK
// and Save take the way back through ReadControls and then replace the live settings. Both
// directions run ReplaceOutOfRange, so list positions and stored values stay convertible. Which
// controls are enabled is worked out apart from the values, by slots that ShowEditSettings also
// calls directly. While updating_ is set, the silence radios' slots do nothing.
int ScanLengthPosition(int32_t seconds) {
  // Positions count the even seconds from 2: 2 s is position 0 and 10 s is position 4. An odd
  // length falls to the even one below, so 5 s gives 5 / 2 - 1 = 1, the place of 4 s.
  return seconds / 2 - 1;
}
int32_t ScanLengthOfPosition(int position) {
  // The inverse for even seconds: position 4 gives 10 s. A list without a selection, at -1, gives
  // 0 s.
  return position * 2 + 2;
}

void SetEnabled(std::initializer_list<QWidget*> controls, bool on) {
  for (QWidget* control : controls) control->setEnabled(on);
}

// The position of a value in a list of milliseconds, and back.
template <size_t kCount>
int PositionOf(const std::array<int32_t, kCount>& list, int32_t value) {
  // A value that is not in the list gives kCount, one past the last position; ShowEditSettings
  // therefore replaces out-of-range values before it asks.
  return static_cast<int>(std::find(list.begin(), list.end(), value) - list.begin());
}
template <size_t kCount>
int32_t ValueAt(const std::array<int32_t, kCount>& list, int position) {
  // Any position outside the list, such as the -1 of a list without a selection, gives -1 instead
  // of reading beyond the array.
  return position >= 0 && static_cast<size_t>(position) < kCount ? list[position] : -1;
}

// The loudness targets' LUFS in the order of their list.
constexpr std::array<int32_t, kLoudnessTargets.size()> kLoudnessTargetValues = [] {
  // PositionOf and ValueAt work on plain integers, so the LUFS are copied out of the target table
  // at compile time. The loudness list is filled from the same table, which keeps its positions
  // equal to these indexes.
  std::array<int32_t, kLoudnessTargets.size()> values{};
  for (size_t i = 0; i < values.size(); ++i) values[i] = kLoudnessTargets[i].lufs;
  return values;
}();

}  // namespace

// Only a reference to the live settings is held, so they must outlive the dialog. setupUi has to
// come first, since the later steps use the controls it creates. No settings are shown yet; that
// waits for showEvent.
OptionsDialog::OptionsDialog(TrimSettings& liveSettings, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::OptionsDialog>()), liveSettings_(liveSettings) {
  ui_->setupUi(this);
  // CustomizeWindowHint switches off the default title bar buttons, leaving just those named here.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  ConnectControls();
  AddButtonNote();
  WrapToolTips(this);
  SetCaptionAndIdleHandler();
}

// Defined here because the header only declares Ui::OptionsDialog, and the unique_ptr needs the
// complete type to delete it.
OptionsDialog::~OptionsDialog() = default;

// The pages are measured before the first showing, not at start-up: laying out their notes is
// most of the dialog's cost, and the window need not wait for it.
void OptionsDialog::setVisible(bool visible) {
  // The measuring runs once, and before the base class shows the dialog, so that the first layout
  // already has the final height.
  if (visible && !sized_) {
    sized_ = true;
    KeepOneSize();
  }
  QDialog::setVisible(visible);
}

// The pages wrap their notes to the dialog's width; each gets the height of the tallest, so
// that the dialog keeps its size whichever page is shown.
void OptionsDialog::KeepOneSize() {
  QTabWidget* pages = ui_->pageTabs;
  int width = 0;
  for (int i = 0; i < pages->count(); ++i) {
    // The widest page must be known before any height is asked for, as wrapped notes get taller
    // when narrower; hence two loops.
    width = std::max(width, pages->widget(i)->sizeHint().width());
  }
  int tallest = 0;
  for (int i = 0; i < pages->count(); ++i) {
    const QWidget* page = pages->widget(i);
    // A page without wrapping content counts with its size hint alone. With heights of 250 and 310
    // at the common width and hints up to 280, every page gets a minimum of 310.
    const int height = page->hasHeightForWidth() ? page->heightForWidth(width) : 0;
    tallest = std::max({tallest, height, page->sizeHint().height()});
  }
  for (int i = 0; i < pages->count(); ++i) pages->widget(i)->setMinimumHeight(tallest);
}

// A line of our own beside the buttons: what "&OK" and "&Save" keep, and for how long.
void OptionsDialog::AddButtonNote() {
  auto* note = new QLabel(QStringLiteral("OK keeps these settings for this run; Save also keeps "
                                         "them for the next start."),
                          this);
  note->setObjectName(QStringLiteral("buttonNote"));
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  // The note goes in after the first two items of the row, and its stretch factor lets it grow
  // into spare width.
  ui_->buttonRow->insertWidget(2, note, 1);
}

void OptionsDialog::ConnectControls() {
  connect(ui_->okButton, &QPushButton::clicked, this, &OptionsDialog::CommitAndClose);
  // Cancel goes straight to reject: the controls are not read, the live settings stay as they
  // were, and the next showing overwrites the working copy.
  connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->saveButton, &QPushButton::clicked, this, &OptionsDialog::CommitAndSave);
  connect(ui_->defaultButton, &QPushButton::clicked, this, &OptionsDialog::ShowDefaults);
  connect(ui_->trimBeginCheck, &QCheckBox::toggled, this, &OptionsDialog::EnableTrimBeginControls);
  connect(ui_->trimEndCheck, &QCheckBox::toggled, this, &OptionsDialog::EnableTrimEndControls);
  connect(ui_->normalizeCheck, &QCheckBox::toggled, this, &OptionsDialog::EnableNormalizeLevel);
  // The peak radio is enough here, because EnableNormalizeLevel tells the two modes apart by that
  // button alone.
  connect(ui_->peakModeRadio, &QRadioButton::toggled, this, &OptionsDialog::EnableNormalizeLevel);
  connect(ui_->writeReplayGainCheck, &QCheckBox::toggled, this,
          &OptionsDialog::EnableNormalizeLevel);
  connect(ui_->keepMetadataCheck, &QCheckBox::toggled, this, &OptionsDialog::EnableNormalizeLevel);
  // Both radios are connected, but each slot acts only on being selected, so a switch between them
  // runs the work of one.
  connect(ui_->digitalSilenceRadio, &QRadioButton::toggled, this,
          &OptionsDialog::DigitalSilenceSelected);
  connect(ui_->analogSilenceRadio, &QRadioButton::toggled, this,
          &OptionsDialog::AnalogSilenceSelected);
  connect(ui_->detectionCombo, &QComboBox::currentIndexChanged, this,
          &OptionsDialog::ShowDetection);
  connect(ui_->detectionWindowCombo, &QComboBox::currentIndexChanged, this,
          &OptionsDialog::ShowDetection);
}

// Fills the two lists whose choices come from tables. The position in the level list is itself the
// stored normalizeLevel, so reordering those texts would change what a stored value means.
void OptionsDialog::SetCaptionAndIdleHandler() {
  updating_ = false;
  for (const std::string& text : NormalizeLevelTexts()) {
    ui_->normalizeLevelCombo->addItem(ToQString(text));
  }
  for (const LoudnessTargetChoice& target : kLoudnessTargets) {
    ui_->loudnessTargetCombo->addItem(
        QStringLiteral("%1 LUFS (%2)").arg(target.lufs).arg(QString::fromUtf8(target.standard)));
  }
  // A spin box clamps setValue to its range, so the maximum has to be set before any stored undo
  // space is shown.
  ui_->undoSpaceSpin->setMaximum(kMaxUndoSpace);
  ui_->saveButton->setEnabled(true);
}

void OptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous event comes from the window system, for example when a minimized window is
  // restored. Reloading then would throw away edits in progress.
  if (!event->spontaneous()) ShowLiveSettings();
}

void OptionsDialog::ShowLiveSettings() {
  // Held while the controls are filled, so that checking the analog radio does not run its slot
  // and pull the focus to the level list.
  updating_ = true;
  editSettings_ = liveSettings_;
  ShowEditSettings();
  updating_ = false;
}

void OptionsDialog::CommitAndClose() {
  ReadControls();
  // The live settings are replaced before the signal, so directly connected slots already find the
  // new values in them.
  liveSettings_ = editSettings_;
  emit SettingsCommitted();
  accept();
}

void OptionsDialog::CommitAndSave() {
  ReadControls();
  liveSettings_ = editSettings_;
  emit SettingsCommitted();
  // The commit comes before the writing: if the file can't be written, the new settings still
  // apply to this run, an error box says why, and SettingsSaved is not emitted. The dialog stays
  // open either way.
  try {
    SaveSettingsFile(liveSettings_);
    emit SettingsSaved();
  } catch (const std::exception& error) {
    ShowErrorBox(this, ToQString(error.what()));
  }
}

// Changes the working copy and the controls only; Cancel still drops the defaults, and OK or Save
// makes them live.
void OptionsDialog::ShowDefaults() {
  LoadDefaults();
  ShowEditSettings();
}

void OptionsDialog::LoadDefaults() {
  editSettings_ = DefaultSettings();
}

void OptionsDialog::EnableTrimBeginControls() {
  SetEnabled({ui_->compactFileCheck, ui_->trimBeginScanLabel, ui_->trimBeginScanCombo,
              ui_->trimBeginScanUnitLabel, ui_->trimBeginZeroRunLabel, ui_->trimBeginZeroRunCombo,
              ui_->trimBeginZeroRunUnitLabel},
             ui_->trimBeginCheck->isChecked());
}

// The same rule as the start sheet's, labels included, so that nothing looks adjustable that
// has no effect.
void OptionsDialog::EnableTrimEndControls() {
  SetEnabled({ui_->truncateFileCheck, ui_->trimEndScanLabel, ui_->trimEndScanCombo,
              ui_->trimEndScanUnitLabel, ui_->trimEndZeroRunLabel, ui_->trimEndZeroRunCombo,
              ui_->trimEndZeroRunUnitLabel},
             ui_->trimEndCheck->isChecked());
}

// Each mode's controls with the mode chosen; the album where a gain or tags need it; the tags
// where the tags are kept.
void OptionsDialog::EnableNormalizeLevel() {
  const bool normalize = ui_->normalizeCheck->isChecked();
  // Not peak means loudness, so the mode's controls below are enabled in turn, and neither set
  // without normalizing.
  const bool peak = ui_->peakModeRadio->isChecked();
  SetEnabled({ui_->peakModeRadio, ui_->loudnessModeRadio}, normalize);
  ui_->normalizeLevelCombo->setEnabled(normalize && peak);
  SetEnabled(
      {ui_->loudnessTargetLabel, ui_->loudnessTargetCombo, ui_->truePeakLabel, ui_->truePeakSpin},
      normalize && !peak);
  ui_->writeReplayGainCheck->setEnabled(ui_->keepMetadataCheck->isChecked());
  // The ReplayGain box can stay ticked while disabled, so the metadata box is asked too: with
  // normalizing off, ReplayGain ticked and metadata not kept, the album box is disabled.
  ui_->albumGainCheck->setEnabled(
      normalize || (ui_->writeReplayGainCheck->isChecked() && ui_->keepMetadataCheck->isChecked()));
}

void OptionsDialog::DigitalSilenceSelected(bool selected) {
  // The button that loses the selection reports as well; only the one gaining it acts.
  if (!selected || updating_) return;
  // ShowDetection reads this enabled state rather than the radios, so it must be set before the
  // call.
  ui_->silenceLevelCombo->setEnabled(false);
  ShowDetection();
}

void OptionsDialog::AnalogSilenceSelected(bool selected) {
  if (!selected || updating_) return;
  ui_->silenceLevelCombo->setEnabled(true);
  ShowDetection();
  // A disabled control can't take the focus, so this follows the enabling.
  ui_->silenceLevelCombo->setFocus();
}

// The detection follows the level's enabled state (the window only with RMS detection), and its
// line says what the level is compared with.
void OptionsDialog::ShowDetection() {
  const bool analog = ui_->silenceLevelCombo->isEnabled();
  const bool rms = ui_->detectionCombo->currentIndex() == kDetectionRms;
  SetEnabled({ui_->detectionLabel, ui_->detectionCombo, ui_->detectionNote}, analog);
  SetEnabled({ui_->detectionWindowCombo, ui_->detectionWindowUnitLabel}, analog && rms);
  // The note quotes the window list's current text: at a choice of 20 it reads "the RMS of every
  // 20 ms". This is why a change of window also comes here.
  ui_->detectionNote->setText(
      rms ? QStringLiteral("The level is compared with the RMS of every %1 ms, as the peak of a "
                           "sine: a click or crackle shorter than that does not end the silence.")
                .arg(ui_->detectionWindowCombo->currentText())
          : QStringLiteral("The level is compared with each frame: four frames in a row at or "
                           "above it end the silence."));
}

// Disabled controls are read like enabled ones, so their values survive.
void OptionsDialog::ReadControls() {
  TrimSettings& s = editSettings_;
  s.trimBegin = ui_->trimBeginCheck->isChecked();
  s.compactFile = ui_->compactFileCheck->isChecked();
  s.trimBeginLengthScan = ScanLengthOfPosition(ui_->trimBeginScanCombo->currentIndex());
  // Zero runs are stored as the list position itself, unlike the scan lengths, which are stored in
  // seconds.
  s.trimBeginLengthZSi = ui_->trimBeginZeroRunCombo->currentIndex();
  s.trimEnd = ui_->trimEndCheck->isChecked();
  s.truncateFile = ui_->truncateFileCheck->isChecked();
  s.trimEndLengthScan = ScanLengthOfPosition(ui_->trimEndScanCombo->currentIndex());
  s.trimEndLengthZSi = ui_->trimEndZeroRunCombo->currentIndex();
  s.normalize = ui_->normalizeCheck->isChecked();
  s.normalizeLevel = ui_->normalizeLevelCombo->currentIndex();
  s.normalizeMode = ui_->peakModeRadio->isChecked() ? kNormalizePeak : kNormalizeLoudness;
  s.loudnessTarget = ValueAt(kLoudnessTargetValues, ui_->loudnessTargetCombo->currentIndex());
  // Stored in tenths: -1.5 becomes -15. Rounding matters because a product just short of a whole
  // number would lose a tenth if it were cut off.
  s.truePeakLimit = static_cast<int32_t>(std::lround(ui_->truePeakSpin->value() * 10));
  s.albumGain = ui_->albumGainCheck->isChecked();
  s.writeReplayGain = ui_->writeReplayGainCheck->isChecked();
  s.track2352 = ui_->track2352Check->isChecked();
  s.endSilenceLength = ui_->endSilenceCombo->currentIndex();
  s.silenceIsDigital = ui_->digitalSilenceRadio->isChecked();
  s.silenceLevel = ui_->silenceLevelCombo->currentIndex();
  s.silenceDetection = ui_->detectionCombo->currentIndex();
  s.detectionWindow = ValueAt(kDetectionWindowsMs, ui_->detectionWindowCombo->currentIndex());
  s.keepMargin = ValueAt(kKeepMarginsMs, ui_->keepMarginCombo->currentIndex());
  s.fadeLength = ValueAt(kFadeLengthsMs, ui_->fadeLengthCombo->currentIndex());
  s.removeRemnants = ui_->removeRemnantsCheck->isChecked();
  s.keepMetadata = ui_->keepMetadataCheck->isChecked();
  s.keepFileTime = ui_->keepFileTimeCheck->isChecked();
  s.safeAgainstPowerLoss = ui_->safeAgainstPowerLossCheck->isChecked();
  s.undoSpace = ui_->undoSpaceSpin->value();
  // Runs last, since it has to see every field just read, before the caller copies them to the
  // live settings.
  ReplaceOutOfRange(s);  // a list without a selection reports -1
}

// A stored value outside its list is shown, and so kept, as its default.
void OptionsDialog::ShowEditSettings() {
  ReplaceOutOfRange(editSettings_);
  const TrimSettings& s = editSettings_;
  ui_->trimBeginCheck->setChecked(s.trimBegin);
  // setChecked emits toggled only on a change, so the enabled states are set by a direct call in
  // case the box already had this value.
  EnableTrimBeginControls();
  ui_->compactFileCheck->setChecked(s.compactFile);
  ui_->trimBeginScanCombo->setCurrentIndex(ScanLengthPosition(s.trimBeginLengthScan));
  ui_->trimBeginZeroRunCombo->setCurrentIndex(s.trimBeginLengthZSi);
  ui_->trimEndCheck->setChecked(s.trimEnd);
  EnableTrimEndControls();
  ui_->truncateFileCheck->setChecked(s.truncateFile);
  ui_->trimEndScanCombo->setCurrentIndex(ScanLengthPosition(s.trimEndLengthScan));
  ui_->trimEndZeroRunCombo->setCurrentIndex(s.trimEndLengthZSi);
  ui_->normalizeCheck->setChecked(s.normalize);
  ui_->normalizeLevelCombo->setCurrentIndex(s.normalizeLevel);
  // A radio button that is checked in an exclusive group can't be unchecked directly; the call
  // that checks the other one makes the switch. Setting both covers either direction.
  ui_->peakModeRadio->setChecked(!NormalizesLoudness(s));
  ui_->loudnessModeRadio->setChecked(NormalizesLoudness(s));
  ui_->loudnessTargetCombo->setCurrentIndex(PositionOf(kLoudnessTargetValues, s.loudnessTarget));
  // Dividing by 10.0 keeps the tenth: -15 shows as -1.5, where integer division would give -1.
  ui_->truePeakSpin->setValue(s.truePeakLimit / 10.0);
  ui_->albumGainCheck->setChecked(s.albumGain);
  ui_->writeReplayGainCheck->setChecked(s.writeReplayGain);
  ui_->track2352Check->setChecked(s.track2352);
  ui_->endSilenceCombo->setCurrentIndex(s.endSilenceLength);
  ui_->digitalSilenceRadio->setChecked(s.silenceIsDigital);
  ui_->analogSilenceRadio->setChecked(!s.silenceIsDigital);
  ui_->silenceLevelCombo->setCurrentIndex(s.silenceLevel);
  // Set here because the radios' slots return early during an update and don't run at all when the
  // choice is unchanged. ShowDetection below depends on it.
  ui_->silenceLevelCombo->setEnabled(!s.silenceIsDigital);
  ui_->detectionCombo->setCurrentIndex(s.silenceDetection);
  ui_->detectionWindowCombo->setCurrentIndex(PositionOf(kDetectionWindowsMs, s.detectionWindow));
  ShowDetection();
  ui_->keepMarginCombo->setCurrentIndex(PositionOf(kKeepMarginsMs, s.keepMargin));
  ui_->fadeLengthCombo->setCurrentIndex(PositionOf(kFadeLengthsMs, s.fadeLength));
  ui_->removeRemnantsCheck->setChecked(s.removeRemnants);
  ui_->keepMetadataCheck->setChecked(s.keepMetadata);
  ui_->keepFileTimeCheck->setChecked(s.keepFileTime);
  ui_->safeAgainstPowerLossCheck->setChecked(s.safeAgainstPowerLoss);
  ui_->undoSpaceSpin->setValue(s.undoSpace);
  // Comes after all four boxes and radios it reads have their new state, and covers the case where
  // none of them changed.
  EnableNormalizeLevel();
}

}  // namespace quorvel
