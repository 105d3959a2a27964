// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <memory>

#include "settings/trim_settings.h"

namespace Ui {
class OptionsDialog;
}

namespace quorvel {

// The Options dialog. Created once at start-up, hidden, on the settings that the main window
// processes files with. Each showing edits a copy (EditSettings); "&OK" and "&Save" commit it.
class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit OptionsDialog(TrimSettings& liveSettings, QWidget* parent = nullptr);
  ~OptionsDialog() override;

  const TrimSettings& EditSettings() const { return editSettings_; }

  void setVisible(bool visible) override;

 signals:
  // "&OK" or "&Save" has replaced the live settings.
  void SettingsCommitted();
  // "&Save" has written them to the settings file.
  void SettingsSaved();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetCaptionAndIdleHandler();
  void ConnectControls();
  void KeepOneSize();
  void AddButtonNote();
  void ShowLiveSettings();
  void CommitAndClose();
  void CommitAndSave();
  void ShowDefaults();
  void EnableTrimBeginControls();
  void EnableTrimEndControls();
  void EnableNormalizeLevel();
  void DigitalSilenceSelected(bool selected);
  void AnalogSilenceSelected(bool selected);
  void ShowDetection();

  void ReadControls();
  void ShowEditSettings();
  void LoadDefaults();

  std::unique_ptr<Ui::OptionsDialog> ui_;
  bool updating_ = false;
  bool sized_ = false;  // KeepOneSize has run
  TrimSettings& liveSettings_;
  TrimSettings editSettings_;
};

}  // namespace quorvel
