// SPDX-License-Identifier: MIT
// The Options dialog: what it shows, its enabling rules and its four buttons.

#include "gui/options_dialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "gui/main_window.h"
#include "gui/start_up.h"
#include "gui_test_support.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/trim_settings.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

// Every setting away from its default.
const char* const kOtherSettings =
    "[Trim]\nTrimBegin=0\nCompactFile=1\nTrimEnd=0\nTruncateFile=0\nTrimBeginLengthScan=4\n"
    "TrimEndLengthScan=6\nTrimBeginLengthZSi=0\nTrimEndLengthZSi=9\n"
    "[Norm]\nNormalize=1\nNormalizeLevel=24\nTrack2352=1\nEndSilenceLength=20\n"
    "[Silence]\nSilenceIsDigital=0\nSilenceLevel=10\nDetection=1\nDetectionWindow=100\n"
    "FadeLength=5\nKeepMargin=200\n";

// The struct twin of kOtherSettings: a value changed in one has to change in the other, since
// ShowsTheLoadedSettings loads that text and compares the result with this. Fields not set here,
// such as undoSpace, keep what a fresh TrimSettings holds, and the text has no key for them
// either.
TrimSettings OtherSettings() {
  TrimSettings s;
  s.trimBegin = false;
  s.compactFile = true;
  s.trimEnd = false;
  s.truncateFile = false;
  // The two scan lengths hold the number shown in the list, so 4 stands for the entry "4", not for
  // the fifth entry.
  s.trimBeginLengthScan = 4;
  s.trimEndLengthScan = 6;
  s.trimBeginLengthZSi = 0;
  // The zero runs are stored as positions in their list: 9 is the last entry, "500". The normalize
  // level, end silence and silence level work the same way, so 24 is "-30.0dB (3%)", 20 is "2.0s"
  // and 10 is "-90".
  s.trimEndLengthZSi = 9;
  s.normalize = true;
  s.normalizeLevel = 24;
  s.track2352 = true;
  s.endSilenceLength = 20;
  s.silenceIsDigital = false;
  s.silenceLevel = 10;
  s.silenceDetection = kDetectionRms;
  s.detectionWindow = 100;
  s.fadeLength = 5;
  s.keepMargin = 200;
  return s;
}

}  // namespace

// Qt Test runs each private slot as a test, apart from initTestCase, init and cleanup, which it
// calls around them. A test normally calls Create, then Show, works the controls found by object
// name, and then looks at settings_, the object the dialog commits to. A file the dialog should
// start from has to be written before Create. The last test leaves these members aside and builds
// the application's own windows.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private:
  // Has to exist before Create: LoadSettingsFile takes no path, yet reads the Quorvel.ini that the
  // tests write through this directory.
  std::unique_ptr<test::WorkDir> dir_;
  // The live settings. The dialog works on this very object, so tests change it between showings
  // and check it after OK or Save. It is declared before options_ and is therefore destroyed after
  // it.
  TrimSettings settings_;
  std::unique_ptr<OptionsDialog> options_;

  // Looks a control up by type and object name. A wrong type counts as missing too, and qFatal
  // then ends the whole run, so callers can use the pointer unchecked. Asking for QWidget finds a
  // control of whatever kind, which Widget and AllEnabled rely on.
  template <typename T>
  T* Get(const char* name) const {
    T* control = options_->findChild<T*>(name);
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  QCheckBox* Check(const char* name) const { return Get<QCheckBox>(name); }
  QComboBox* Combo(const char* name) const { return Get<QComboBox>(name); }
  QPushButton* Button(const char* name) const { return Get<QPushButton>(name); }
  QWidget* Widget(const char* name) const { return Get<QWidget>(name); }

  // As at start-up: the settings file is loaded, then the dialog is made on the settings.
  void Create() {
    // Overwrites what init put in settings_, so a test that writes no file starts from the
    // defaults, not from OtherSettings. The assignment keeps the object in place, and the dialog
    // is then given that same object.
    settings_ = LoadSettingsFile();
    options_ = std::make_unique<OptionsDialog>(settings_);
  }
  void Show() {
    options_->show();
    // A failing QVERIFY returns from this helper, not from the test that called it: the failure is
    // recorded, but the test's next steps still run.
    QVERIFY(QTest::qWaitForWindowExposed(options_.get()));
  }
  // The file's raw text, without the parsing of LoadSettingsFile, so a test can tell an untouched
  // file from one rewritten with equal values.
  std::string SettingsFileText() const {
    const auto bytes = test::ReadFileBytes(SettingsFilePath());
    return std::string(bytes.begin(), bytes.end());
  }

  // What the controls show, read back as settings.
  TrimSettings Shown() const {
    // Fields not read below keep their initial values, so a comparison with Shown() says nothing
    // about, for example, keepMetadata, undoSpace or the loudness settings; their own tests look
    // at those controls directly. A new option has to be read here before these comparisons cover
    // it.
    TrimSettings s;
    s.trimBegin = Check("trimBeginCheck")->isChecked();
    s.compactFile = Check("compactFileCheck")->isChecked();
    s.trimEnd = Check("trimEndCheck")->isChecked();
    s.truncateFile = Check("truncateFileCheck")->isChecked();
    // Lists whose setting is the number itself are read by their text: entry "10" gives 10,
    // although its index is 4.
    s.trimBeginLengthScan = Combo("trimBeginScanCombo")->currentText().toInt();
    s.trimEndLengthScan = Combo("trimEndScanCombo")->currentText().toInt();
    // Lists whose setting is a position are read by index: "500" gives 9. The text would not do
    // here, as "0+" is no number.
    s.trimBeginLengthZSi = Combo("trimBeginZeroRunCombo")->currentIndex();
    s.trimEndLengthZSi = Combo("trimEndZeroRunCombo")->currentIndex();
    s.normalize = Check("normalizeCheck")->isChecked();
    s.normalizeLevel = Combo("normalizeLevelCombo")->currentIndex();
    s.track2352 = Check("track2352Check")->isChecked();
    s.endSilenceLength = Combo("endSilenceCombo")->currentIndex();
    s.silenceIsDigital = Get<QRadioButton>("digitalSilenceRadio")->isChecked();
    // An index again: "-60" is read as 5, the sixth entry.
    s.silenceLevel = Combo("silenceLevelCombo")->currentIndex();
    s.silenceDetection = Combo("detectionCombo")->currentIndex();
    s.detectionWindow = Combo("detectionWindowCombo")->currentText().toInt();
    s.fadeLength = Combo("fadeLengthCombo")->currentText().toInt();
    s.keepMargin = Combo("keepMarginCombo")->currentText().toInt();
    return s;
  }

  // isEnabled also reports false for a control whose parent is disabled, so this checks the state
  // the user meets, on hidden pages as well. It stops at the first mismatch and names it, because
  // QVERIFY by itself would report just the failed expression. With enabled true, a mismatch means
  // the control is disabled, hence the swapped words in the message.
  bool AllEnabled(std::initializer_list<const char*> names, bool enabled) const {
    for (const char* name : names) {
      if (Widget(name)->isEnabled() != enabled) {
        qWarning("%s is %s", name, enabled ? "disabled" : "enabled");
        return false;
      }
    }
    return true;
  }

 private slots:
  // The tests hide or close the last open window again and again. With Qt's default that would ask
  // the application to quit while later tests still need its event loop.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() {
    dir_ = std::make_unique<test::WorkDir>();
    settings_ = OtherSettings();  // the dialog's load must replace all of it
  }

  // Also runs after a test that failed halfway, so a dialog left open does not reach the next
  // test. The dialog goes before the directory its settings file lies in. Emptying dir_ here
  // matters too: make_unique in init builds the new WorkDir before the assignment would free an
  // old one, and the two would overlap.
  void cleanup() {
    options_.reset();
    dir_.reset();
  }

  // The dialog is never shown here, so the titles, list entries and button states have to be in
  // place once it is constructed.
  void HasItsTabsListsAndButtons() {
    Create();
    QCOMPARE(options_->windowTitle(), QString("Options"));
    // Other tests pick pages by position in this order: index 4 is "Analog trim" and index 2 is
    // "Normalization". Moving a tab means changing those numbers as well.
    const auto* pages = Get<QTabWidget>("pageTabs");
    QStringList tabs;
    for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
    QCOMPARE(tabs, QStringList({"Trim start", "Trim end", "Normalization", "Add silence",
                                "Analog trim", "Files"}));
    QCOMPARE(pages->currentIndex(), 0);
    const auto items = [&](const char* name) {
      QStringList texts;
      for (int i = 0; i < Combo(name)->count(); ++i) texts << Combo(name)->itemText(i);
      return texts;
    };
    const QStringList scans = {"2", "4", "6", "8", "10"};
    // The settings store positions in this list, so inserting or moving an entry would change the
    // meaning of values already saved: 5 means "20" now.
    const QStringList zeroRuns = {"0+", "1", "2", "5", "10", "20", "50", "100", "200", "500"};
    QCOMPARE(items("trimBeginScanCombo"), scans);
    QCOMPARE(items("trimEndScanCombo"), scans);
    QCOMPARE(items("trimBeginZeroRunCombo"), zeroRuns);
    QCOMPARE(items("trimEndZeroRunCombo"), zeroRuns);
    QCOMPARE(Combo("trimBeginZeroRunCombo")->maxVisibleItems(), 10);
    QCOMPARE(items("silenceLevelCombo"), QStringList({"-30", "-36", "-42", "-48", "-54", "-60",
                                                      "-66", "-72", "-78", "-84", "-90"}));
    const QStringList silences = items("endSilenceCombo");
    // 21 entries from 0.0 to 2.0 seconds in tenths, so the index is the length in tenths of a
    // second: 15 reads "1.5s".
    QCOMPARE(silences.size(), 21);
    QCOMPARE(silences[0], QString("0.0s"));
    QCOMPARE(silences[15], QString("1.5s"));
    QCOMPARE(silences[20], QString("2.0s"));
    const QStringList levels = items("normalizeLevelCombo");
    // The steps are uneven: twelve entries lead from 0 to -6.0 dB, and the next twelve go on to
    // -30.0 dB. A level can't be worked out from its index with a single factor.
    QCOMPARE(levels.size(), 25);
    // The leading space is part of the entry, in the place where the others have their minus sign,
    // so comparisons need it too.
    QCOMPARE(levels[0], QString(" 0.0dB (100%)"));
    QCOMPARE(levels[1], QString("-0.5dB (95%)"));
    QCOMPARE(levels[12], QString("-6.0dB (50%)"));
    QCOMPARE(levels[24], QString("-30.0dB (3%)"));
    for (const char* name : {"trimBeginScanCombo", "normalizeLevelCombo"}) {
      QVERIFY(!Combo(name)->isEditable());
    }
    // text() returns the caption with its "&", which marks the Alt key and is not drawn as a
    // character.
    QCOMPARE(Button("saveButton")->text(), QString("&Save"));
    QCOMPARE(Button("defaultButton")->text(), QString("&Default"));
    QCOMPARE(Button("cancelButton")->text(), QString("&Cancel"));
    QCOMPARE(Button("okButton")->text(), QString("&OK"));
    // The default button is the one Enter presses in a dialog.
    QVERIFY(Button("okButton")->isDefault());
    QVERIFY(Button("saveButton")->isEnabled());  // enabled once the file is read
    QCOMPARE(Check("track2352Check")->text(),
             QString("&Force the track size to be a multiple of 2352 bytes."));
    QCOMPARE(Get<QLabel>("track2352Note")->text(),
             QString("This can be necessary if your your CD is not smart enough to handle a "
                     "partially full end sector and records garbage at the end."));
    QCOMPARE(Get<QGroupBox>("silenceKindGroup")->title(),
             QString("Do you want to trim analog silence?"));
  }

  // Without a settings file: the default set, shown at the first showing; no file is made.
  void FirstShowingWithoutFileShowsTheDefaults() {
    Create();
    QCOMPARE(settings_, DefaultSettings());
    Show();
    QCOMPARE(Shown(), DefaultSettings());
    // Shown reads the zero run, normalize level and silence level as indexes, so their texts are
    // checked separately: index 2 of the zero runs has to read "2", and index 5 of the silence
    // levels "-60".
    QCOMPARE(Combo("trimBeginScanCombo")->currentText(), QString("10"));
    QCOMPARE(Combo("trimBeginZeroRunCombo")->currentText(), QString("2"));
    QCOMPARE(Combo("normalizeLevelCombo")->currentText(), QString(" 0.0dB (100%)"));
    QCOMPARE(Combo("silenceLevelCombo")->currentText(), QString("-60"));
    QVERIFY(!Combo("normalizeLevelCombo")->isEnabled());
    QVERIFY(!Combo("silenceLevelCombo")->isEnabled());
    QVERIFY(AllEnabled(
        {"compactFileCheck", "trimBeginScanCombo", "truncateFileCheck", "trimEndZeroRunCombo"},
        true));
    QVERIFY(!std::filesystem::exists(dir_->File("Quorvel.ini")));
  }

  // The file's values are loaded and shown, with the enabled states that follow from them;
  // showing does not move the focus to the dB list.
  void ShowsTheLoadedSettings() {
    test::WriteFileText(dir_->File("Quorvel.ini"), kOtherSettings);
    // init left OtherSettings here, the very values expected below; starting from the defaults
    // means a match can come from the file alone.
    settings_ = DefaultSettings();
    Create();
    QCOMPARE(settings_, OtherSettings());
    // Brings up the page with the dB list before showing, so that the list is visible and could
    // take the focus. On another page the focus check at the end would prove little.
    Get<QTabWidget>("pageTabs")->setCurrentIndex(4);
    Show();
    QCOMPARE(Shown(), OtherSettings());
    QVERIFY(AllEnabled(
        {"compactFileCheck", "trimBeginScanLabel", "trimBeginScanCombo", "trimBeginScanUnitLabel",
         "trimBeginZeroRunLabel", "trimBeginZeroRunCombo", "trimBeginZeroRunUnitLabel",
         "truncateFileCheck", "trimEndScanLabel", "trimEndScanCombo", "trimEndScanUnitLabel",
         "trimEndZeroRunLabel", "trimEndZeroRunCombo", "trimEndZeroRunUnitLabel"},
        false));
    // The two groups stay enabled although the trim controls checked above are off. The two level
    // lists are enabled because the file has Normalize=1 and SilenceIsDigital=0.
    QVERIFY(AllEnabled({"trimStartAdvancedGroup", "trimEndAdvancedGroup", "normalizeLevelCombo",
                        "silenceLevelCombo"},
                       true));
    QVERIFY(options_->focusWidget() != Combo("silenceLevelCombo"));
  }

  void StartTrimRuleCoversTheWholeSheet() {
    Create();
    Show();
    // click() acts as a user's click does and emits clicked as well as toggled, so the rule is
    // tested whichever signal it hangs on. Trimming is on by default, so the first click turns it
    // off.
    Check("trimBeginCheck")->click();
    QVERIFY(AllEnabled(
        {"compactFileCheck", "trimBeginScanLabel", "trimBeginScanCombo", "trimBeginScanUnitLabel",
         "trimBeginZeroRunLabel", "trimBeginZeroRunCombo", "trimBeginZeroRunUnitLabel"},
        false));
    // The rule disables the controls one by one, not through their group, whose state does not
    // change.
    QVERIFY(Widget("trimStartAdvancedGroup")->isEnabled());
    Check("trimBeginCheck")->click();
    QVERIFY(AllEnabled(
        {"compactFileCheck", "trimBeginScanLabel", "trimBeginScanCombo", "trimBeginScanUnitLabel",
         "trimBeginZeroRunLabel", "trimBeginZeroRunCombo", "trimBeginZeroRunUnitLabel"},
        true));
  }

  // Like the start sheet: the labels follow too, the group stays enabled.
  void EndTrimRuleCoversTheWholeSheet() {
    const std::initializer_list<const char*> sheet = {
        "truncateFileCheck",      "trimEndScanLabel",    "trimEndScanCombo",
        "trimEndScanUnitLabel",   "trimEndZeroRunLabel", "trimEndZeroRunCombo",
        "trimEndZeroRunUnitLabel"};
    Create();
    Show();
    Check("trimEndCheck")->click();
    QVERIFY(AllEnabled(sheet, false));
    QVERIFY(Widget("trimEndAdvancedGroup")->isEnabled());
    Check("trimEndCheck")->click();
    QVERIFY(AllEnabled(sheet, true));
  }

  void NormalizeAndAnalogRules() {
    Create();
    Show();
    // Keyboard focus belongs to the active window, so the dialog is activated before the test
    // looks at where the focus goes.
    options_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(options_.get()));
    Check("normalizeCheck")->click();
    QVERIFY(Combo("normalizeLevelCombo")->isEnabled());
    Check("normalizeCheck")->click();
    QVERIFY(!Combo("normalizeLevelCombo")->isEnabled());

    // The list has to be on the visible page to take the focus that is checked below.
    Get<QTabWidget>("pageTabs")->setCurrentIndex(4);
    Get<QRadioButton>("analogSilenceRadio")->click();
    QVERIFY(!Get<QRadioButton>("digitalSilenceRadio")->isChecked());
    QVERIFY(Combo("silenceLevelCombo")->isEnabled());
    // Choosing analog by a click moves the focus on to the dB list, whereas merely showing the
    // dialog with analog already chosen must not, as ShowsTheLoadedSettings checks.
    QCOMPARE(options_->focusWidget(), Combo("silenceLevelCombo"));
    Get<QRadioButton>("digitalSilenceRadio")->click();
    QVERIFY(!Get<QRadioButton>("analogSilenceRadio")->isChecked());
    QVERIFY(!Combo("silenceLevelCombo")->isEnabled());
  }

  // OK commits what the controls show (disabled ones included) and hides the dialog.
  void OkCommitsTheControls() {
    Create();
    Show();
    Check("compactFileCheck")->click();
    // Index 0 is the entry "2", and this setting stores the number, so 2 is expected below. The
    // level set next stores its index, so 5 stays 5.
    Combo("trimEndScanCombo")->setCurrentIndex(0);
    Combo("normalizeLevelCombo")->setCurrentIndex(5);  // disabled, kept all the same
    Combo("endSilenceCombo")->setCurrentIndex(13);
    Get<QRadioButton>("analogSilenceRadio")->click();
    Combo("silenceLevelCombo")->setCurrentIndex(2);
    Button("okButton")->click();
    QVERIFY(!options_->isVisible());
    // Starting from the defaults and changing just the touched fields makes the comparison fail as
    // well when OK alters a setting nobody touched.
    TrimSettings expected = DefaultSettings();
    expected.compactFile = true;
    expected.trimEndLengthScan = 2;
    expected.normalizeLevel = 5;
    expected.endSilenceLength = 13;
    expected.silenceIsDigital = false;
    expected.silenceLevel = 2;
    QCOMPARE(settings_, expected);
    QVERIFY(!std::filesystem::exists(dir_->File("Quorvel.ini")));
  }

  // Cancel, Esc and the close box leave the live settings alone; the next showing starts from
  // them again, on the page last shown.
  void CancelEscapeAndCloseBoxCommitNothing() {
    Create();
    // One dialog goes through all three ways, so edits abandoned in one pass must be gone at the
    // next Show. If they stayed, the click on trimBeginCheck would turn it back on instead of off.
    for (int way = 0; way < 3; ++way) {
      Show();
      Check("trimBeginCheck")->click();
      Combo("trimBeginZeroRunCombo")->setCurrentIndex(7);
      // The page is no setting: it survives being cancelled, which the last check of this test
      // relies on.
      Get<QTabWidget>("pageTabs")->setCurrentIndex(2);
      if (way == 0) Button("cancelButton")->click();
      if (way == 1) QTest::keyClick(options_.get(), Qt::Key_Escape);
      if (way == 2) options_->close();
      QVERIFY(!options_->isVisible());
      QCOMPARE(settings_, DefaultSettings());
    }
    Show();
    QCOMPARE(Shown(), DefaultSettings());
    QCOMPARE(Get<QTabWidget>("pageTabs")->currentIndex(), 2);
  }

  void DefaultFillsTheControlsOnly() {
    test::WriteFileText(dir_->File("Quorvel.ini"), kOtherSettings);
    Create();
    Show();
    Button("defaultButton")->click();
    QVERIFY(options_->isVisible());
    QCOMPARE(Shown(), DefaultSettings());
    // The file chose analog silence and no trimming at either end. Filling in the defaults has to
    // update the enabled states along with the values, so the dB list goes off and the scan list
    // comes on.
    QVERIFY(!Combo("silenceLevelCombo")->isEnabled());
    QVERIFY(Widget("trimBeginScanCombo")->isEnabled());
    QCOMPARE(settings_, OtherSettings());
    Button("cancelButton")->click();
    QCOMPARE(settings_, OtherSettings());

    // A new showing fills the controls from the live settings again, so the defaults abandoned by
    // Cancel are gone. Default needs OK after it to take effect.
    Show();
    QCOMPARE(Shown(), OtherSettings());
    Button("defaultButton")->click();
    Button("okButton")->click();
    QCOMPARE(settings_, DefaultSettings());
    QCOMPARE(SettingsFileText(), std::string(kOtherSettings));  // OK writes nothing
  }

  // Save commits and writes, and the dialog stays; a later Cancel keeps what was saved.
  void SaveCommitsWritesAndStaysOpen() {
    Create();
    Show();
    Check("normalizeCheck")->click();
    Combo("normalizeLevelCombo")->setCurrentIndex(3);
    Button("saveButton")->click();
    QVERIFY(options_->isVisible());
    TrimSettings saved = DefaultSettings();
    saved.normalize = true;
    saved.normalizeLevel = 3;
    QCOMPARE(settings_, saved);
    // Reads the file afresh, which shows that the values reached the disk and not just settings_.
    QCOMPARE(LoadSettingsFile(), saved);
    QVERIFY(SettingsFileText().find("Normalize=1") != std::string::npos);

    // This edit comes after the save, so Cancel has to drop it and fall back to the saved values,
    // not to those the dialog was opened with.
    Check("trimEndCheck")->click();
    Button("cancelButton")->click();
    QCOMPARE(settings_, saved);
    QCOMPARE(LoadSettingsFile(), saved);
  }

  // A save that can't be written: the error box with its text; the dialog stays open and the
  // live settings hold the dialog's values.
  void FailingSaveShowsTheErrorAndStaysOpen() {
    Create();
    // A directory under the file's name makes the write fail without relying on file permissions,
    // which some accounts bypass. It is made after Create, so the load there still finds nothing
    // under that name.
    std::filesystem::create_directory(dir_->File("Quorvel.ini"));
    Show();
    Check("track2352Check")->click();
    // Has to be in place before the click, because the error box is modal and comes up while the
    // click is still being handled.
    test::ModalCatcher catcher;
    Button("saveButton")->click();
    QCOMPARE(catcher.boxes.size(), size_t{1});
    QCOMPARE(catcher.boxes[0].text, QString("Unable to write to ./Quorvel.ini"));
    QCOMPARE(catcher.boxes[0].icon, QMessageBox::Critical);
    QVERIFY(options_->isVisible());
    // The commit comes before the write, so the ticked box reaches the live settings even though
    // the file could not be written.
    QVERIFY(settings_.track2352);
    QVERIFY(std::filesystem::is_directory(dir_->File("Quorvel.ini")));
  }

  // A value outside its list is shown, and stored, as its default.
  void OutOfListValuesBecomeTheirDefaults() {
    Create();
    // Set after Create, so these values reach the dialog directly and not through the file. Some
    // lie just past the end of their list (10 where the last index is 9, 25 where it is 24), some
    // below its start (-1), and some between entries (7 among the scan lengths, 15 among the
    // windows).
    settings_.trimBeginLengthScan = 7;
    settings_.trimEndLengthZSi = 10;
    settings_.normalizeLevel = 25;
    settings_.endSilenceLength = -1;
    settings_.silenceLevel = 11;
    settings_.detectionWindow = 15;
    settings_.fadeLength = 3;
    settings_.keepMargin = -1;
    Show();
    QCOMPARE(Shown(), DefaultSettings());
    Button("okButton")->click();
    QCOMPARE(settings_, DefaultSettings());
  }

  // Top to bottom, left to right: the pages, each page's controls, the remnants option below
  // them, then the buttons as they stand.
  void TabOrderRunsAsTheControlsStand() {
    Create();
    const QStringList expected = {"trimBeginCheck",       "compactFileCheck",
                                  "trimBeginScanCombo",   "trimBeginZeroRunCombo",
                                  "trimEndCheck",         "truncateFileCheck",
                                  "trimEndScanCombo",     "trimEndZeroRunCombo",
                                  "normalizeCheck",       "peakModeRadio",
                                  "normalizeLevelCombo",  "loudnessModeRadio",
                                  "loudnessTargetCombo",  "truePeakSpin",
                                  "albumGainCheck",       "writeReplayGainCheck",
                                  "endSilenceCombo",      "track2352Check",
                                  "digitalSilenceRadio",  "analogSilenceRadio",
                                  "silenceLevelCombo",    "detectionCombo",
                                  "detectionWindowCombo", "keepMarginCombo",
                                  "fadeLengthCombo",      "keepMetadataCheck",
                                  "keepFileTimeCheck",    "safeAgainstPowerLossCheck",
                                  "undoSpaceSpin",        "removeRemnantsCheck",
                                  "saveButton",           "defaultButton",
                                  "cancelButton",         "okButton"};
    QStringList order;  // the dialog's own controls, skipping the parts of the tab bar
    // The focus chain is a ring, so the walk starts behind the tab widget and ends when it comes
    // round to it again. It also passes disabled controls and those on hidden pages, which is why
    // one walk covers the pages without switching between them.
    for (QWidget* at = Get<QWidget>("pageTabs")->nextInFocusChain(); at != Get<QWidget>("pageTabs");
         at = at->nextInFocusChain()) {
      // A control whose name is not in the expected list is skipped, so a new one has to be added
      // there for its place to be checked.
      if ((at->focusPolicy() & Qt::TabFocus) && expected.contains(at->objectName())) {
        order << at->objectName();
      }
    }
    QCOMPARE(order, expected);
  }

  // Every check box and radio button, and each label of a list, has its own Alt key on its page
  // (the buttons hold S, D, C and O); the explanations come as tooltips.
  void AltKeysAndTooltips() {
    Create();
    // Gives the letter after "&" in upper case: "Keep each file's modification t&ime" gives I.
    // Without an "&" the result is a null QChar, which the check below rejects. Labels are looked
    // up with findChild, not Get, because a name that is no label is expected here and must not
    // end the run.
    const auto key = [&](const char* name) {
      const auto* label = options_->findChild<QLabel*>(name);
      const QString text = label != nullptr ? label->text() : Get<QAbstractButton>(name)->text();
      const qsizetype at = text.indexOf('&');
      return at < 0 ? QChar() : text.at(at + 1).toUpper();
    };
    const std::vector<std::vector<const char*>> pages = {
        {"trimBeginCheck", "compactFileCheck"},
        {"trimEndCheck", "truncateFileCheck"},
        {"normalizeCheck"},
        {"track2352Check"},
        {"digitalSilenceRadio", "analogSilenceRadio"},
        {"keepMetadataCheck", "keepFileTimeCheck", "safeAgainstPowerLossCheck", "undoSpaceLabel"}};
    for (const auto& page : pages) {
      // Starts anew for each page, since two pages are never visible together and may share a
      // letter. Each key found is added, so a later control on the same page can't reuse it.
      QString keys = "SDCOM";  // the buttons and the option below the pages, always shown
      for (const char* name : page) {
        QVERIFY2(!key(name).isNull() && !keys.contains(key(name)), name);
        keys += key(name);
      }
    }
    // A label's Alt key moves the focus to its buddy; without one the key would lead nowhere.
    QCOMPARE(Get<QLabel>("trimEndZeroRunLabel")->buddy(), Widget("trimEndZeroRunCombo"));
    QCOMPARE(Get<QLabel>("normalizeLevelLabel")->buddy(), Widget("normalizeLevelCombo"));
    QCOMPARE(Get<QLabel>("undoSpaceLabel")->buddy(), Widget("undoSpaceSpin"));
    for (const char* name :
         {"compactFileCheck", "truncateFileCheck", "trimBeginZeroRunCombo", "silenceLevelCombo",
          "normalizeLevelCombo", "safeAgainstPowerLossCheck", "keepMetadataCheck",
          "removeRemnantsCheck", "keepFileTimeCheck", "undoSpaceSpin"}) {
      QVERIFY2(!Widget(name)->toolTip().isEmpty(), name);
    }
    QCOMPARE(Check("safeAgainstPowerLossCheck")->text(),
             QString("Safe against power &loss (slower)"));
    QCOMPARE(Check("keepMetadataCheck")->text(), QString("&Keep tags and markers"));
    QCOMPARE(Check("removeRemnantsCheck")->text(),
             QString("Re&move remnants of neighbouring tracks"));
    QCOMPARE(Check("keepFileTimeCheck")->text(), QString("Keep each file's modification t&ime"));
  }

  // Keeping the file's time is off by default, shown and committed like the other check boxes.
  void KeepFileTimeLikeTheOthers() {
    Create();
    Show();
    QVERIFY(!Check("keepFileTimeCheck")->isChecked());
    Check("keepFileTimeCheck")->click();
    Button("okButton")->click();
    // Checked on the field itself, because Shown does not read this option.
    QVERIFY(settings_.keepFileTime);
    Show();
    QVERIFY(Check("keepFileTimeCheck")->isChecked());
    Button("defaultButton")->click();
    QVERIFY(!Check("keepFileTimeCheck")->isChecked());
  }

  // The undo space is 2048 MB by default, 0 keeps nothing (and says so), and 1 TiB is the most it
  // takes; shown and committed like the other options.
  void UndoSpaceLikeTheOthers() {
    Create();
    Show();
    // The pointer stays good for the whole test: OK hides the dialog without destroying its
    // controls.
    auto* space = Get<QSpinBox>("undoSpaceSpin");
    QCOMPARE(space->value(), 2048);
    // One more than the maximum of 1048576 MB, which is 1024 x 1024 MB or 1 TiB. QSpinBox brings a
    // value outside its range to the nearest limit, so this gives 1048576 and the -1 below gives
    // 0.
    space->setValue(1048577);
    QCOMPARE(space->value(), 1048576);
    space->setValue(-1);
    QCOMPARE(space->value(), 0);
    QCOMPARE(space->text(), QString("nothing"));
    Button("okButton")->click();
    QCOMPARE(settings_.undoSpace, 0);
    // Changed while the dialog is hidden: the next Show has to pick it up from the live settings.
    settings_.undoSpace = 1048576;
    Show();
    QCOMPARE(space->text(), QString("1048576 MB"));
    Button("defaultButton")->click();
    QCOMPARE(space->value(), 2048);
    Button("okButton")->click();
    QCOMPARE(settings_, DefaultSettings());
  }

  // The detection beside the level: enabled with it, the window only with RMS detection, and a
  // line that says what the level is compared with; the margin and the fade at every cut.
  void DetectionMarginAndFade() {
    Create();
    Show();
    const auto items = [&](const char* name) {
      QStringList texts;
      for (int i = 0; i < Combo(name)->count(); ++i) texts << Combo(name)->itemText(i);
      return texts;
    };
    QCOMPARE(items("detectionCombo"), QStringList({"frame by frame", "by the RMS over"}));
    QCOMPARE(items("detectionWindowCombo"), QStringList({"5", "10", "20", "50", "100"}));
    QCOMPARE(items("fadeLengthCombo"), QStringList({"0", "2", "5", "10", "20"}));
    QCOMPARE(items("keepMarginCombo"), QStringList({"0", "10", "20", "50", "100", "200", "500"}));
    QCOMPARE(Combo("detectionWindowCombo")->currentText(), QString("20"));
    QVERIFY(AllEnabled({"detectionCombo", "detectionWindowCombo", "detectionNote"}, false));
    QVERIFY(AllEnabled({"keepMarginCombo", "fadeLengthCombo"}, true));
    const QString frames =
        "The level is compared with each frame: four frames in a row at or "
        "above it end the silence.";
    QCOMPARE(Get<QLabel>("detectionNote")->text(), frames);

    Get<QTabWidget>("pageTabs")->setCurrentIndex(4);
    Get<QRadioButton>("analogSilenceRadio")->click();
    QVERIFY(AllEnabled({"detectionCombo", "detectionNote"}, true));
    // The window list needs two conditions, analog silence and RMS detection. Here just the first
    // holds, as the detection is still "frame by frame".
    QVERIFY(!Combo("detectionWindowCombo")->isEnabled());
    Combo("detectionCombo")->setCurrentIndex(1);
    QVERIFY(Combo("detectionWindowCombo")->isEnabled());
    // Index 3 is the entry "50", and the note has to follow at once with "every 50 ms".
    Combo("detectionWindowCombo")->setCurrentIndex(3);
    QCOMPARE(Get<QLabel>("detectionNote")->text(),
             QString("The level is compared with the RMS of every 50 ms, as the peak of a sine: a "
                     "click or crackle shorter than that does not end the silence."));
    Combo("keepMarginCombo")->setCurrentIndex(3);
    Combo("fadeLengthCombo")->setCurrentIndex(2);
    // Going back to digital disables the detection lists but keeps their choices, so OK still
    // commits RMS and 50 while silenceIsDigital stays at its default.
    Get<QRadioButton>("digitalSilenceRadio")->click();
    QVERIFY(AllEnabled({"detectionCombo", "detectionWindowCombo"}, false));
    Button("okButton")->click();
    TrimSettings expected = DefaultSettings();
    expected.silenceDetection = kDetectionRms;
    expected.detectionWindow = 50;
    expected.keepMargin = 50;
    expected.fadeLength = 5;
    QCOMPARE(settings_, expected);
    Show();
    QCOMPARE(Shown(), expected);
    Button("defaultButton")->click();
    QCOMPARE(Shown(), DefaultSettings());
    // The note follows the detection Default puts back, so the frame-by-frame text returns along
    // with the list entry.
    QCOMPARE(Get<QLabel>("detectionNote")->text(), frames);
  }

  // The normalization's mode: the peak's level or the loudness's target and ceiling, each
  // usable with its mode; the album where a gain or tags need it, the tags where tags are kept;
  // OK commits them all, and they show again as committed.
  void LoudnessModeAlbumAndTags() {
    Create();
    Show();
    QStringList targets;
    for (int i = 0; i < Combo("loudnessTargetCombo")->count(); ++i) {
      targets << Combo("loudnessTargetCombo")->itemText(i);
    }
    QCOMPARE(targets, (QStringList{"-24 LUFS (ATSC A/85)", "-23 LUFS (EBU R128)",
                                   "-19 LUFS (podcasts, mono)", "-18 LUFS (ReplayGain 2.0)",
                                   "-16 LUFS (podcasts, stereo)", "-14 LUFS (streaming)"}));
    QCOMPARE(Combo("loudnessTargetCombo")->currentIndex(), 4);  // -16 by default
    QCOMPARE(Get<QDoubleSpinBox>("truePeakSpin")->value(), -1.0);
    QVERIFY(Get<QRadioButton>("peakModeRadio")->isChecked());
    // auto makes this a std::initializer_list<const char*>, the type AllEnabled takes, so it can
    // be passed on as it is.
    const auto loudnessControls = {"loudnessTargetCombo", "truePeakSpin"};
    QVERIFY(AllEnabled({"peakModeRadio", "loudnessModeRadio", "albumGainCheck"}, false));
    QVERIFY(AllEnabled(loudnessControls, false));
    // Writing the tags depends on tags being kept, not on normalizing, so this box is usable while
    // normalization is off.
    QVERIFY(AllEnabled({"writeReplayGainCheck"}, true));

    Check("normalizeCheck")->click();
    QVERIFY(AllEnabled(
        {"peakModeRadio", "loudnessModeRadio", "albumGainCheck", "normalizeLevelCombo"}, true));
    // Normalizing is on now, but the peak mode is still chosen, so the loudness controls have to
    // wait for their own radio button.
    QVERIFY(AllEnabled(loudnessControls, false));
    Get<QRadioButton>("loudnessModeRadio")->click();
    QVERIFY(AllEnabled(loudnessControls, true));
    QVERIFY(AllEnabled({"normalizeLevelCombo"}, false));
    Combo("loudnessTargetCombo")->setCurrentIndex(1);
    Get<QDoubleSpinBox>("truePeakSpin")->setValue(-2.3);
    Check("albumGainCheck")->click();
    Check("writeReplayGainCheck")->click();
    // Turning the tags off and on again disables the ReplayGain box for a moment. Its tick has to
    // survive that, as writeReplayGain is expected to be true after OK.
    Check("keepMetadataCheck")->click();  // tags need tags kept
    QVERIFY(AllEnabled({"writeReplayGainCheck"}, false));
    Check("keepMetadataCheck")->click();
    Button("okButton")->click();
    TrimSettings expected = DefaultSettings();
    expected.normalize = true;
    expected.normalizeMode = kNormalizeLoudness;
    // The target is stored as its LUFS number, not as the index 1 chosen above. The ceiling on the
    // next line is the same number by chance: -2.3 times ten.
    expected.loudnessTarget = -23;
    expected.truePeakLimit = -23;  // tenths of a dBTP
    expected.albumGain = true;
    expected.writeReplayGain = true;
    QCOMPARE(settings_, expected);

    Show();
    QVERIFY(Get<QRadioButton>("loudnessModeRadio")->isChecked());
    QCOMPARE(Combo("loudnessTargetCombo")->currentText(), QString("-23 LUFS (EBU R128)"));
    // QCOMPARE compares doubles with a small tolerance, so the way from -2.3 to -23 tenths and
    // back need not be exact to the last bit.
    QCOMPARE(Get<QDoubleSpinBox>("truePeakSpin")->value(), -2.3);
    QVERIFY(Check("albumGainCheck")->isChecked());
    QVERIFY(Check("writeReplayGainCheck")->isChecked());
  }

  // Keeping tags and markers is on by default, and shown and committed like the other options.
  void KeepMetadataLikeTheOthers() {
    Create();
    Show();
    QVERIFY(Check("keepMetadataCheck")->isChecked());
    Check("keepMetadataCheck")->click();
    Button("okButton")->click();
    QVERIFY(!settings_.keepMetadata);
    Show();
    QVERIFY(!Check("keepMetadataCheck")->isChecked());
    Button("defaultButton")->click();
    QVERIFY(Check("keepMetadataCheck")->isChecked());
  }

  // Removing remnants is on by default, shown and committed like the other check boxes.
  void RemoveRemnantsLikeTheOthers() {
    Create();
    Show();
    // On by default, so the test runs the opposite way to the options that start off: the click
    // unticks the box, and Default has to tick it again.
    QVERIFY(Check("removeRemnantsCheck")->isChecked());
    Check("removeRemnantsCheck")->click();
    Button("okButton")->click();
    QVERIFY(!settings_.removeRemnants);
    Show();
    QVERIFY(!Check("removeRemnantsCheck")->isChecked());
    Button("defaultButton")->click();
    QVERIFY(Check("removeRemnantsCheck")->isChecked());
  }

  // The power-loss option is shown and committed like the other check boxes.
  void SafeAgainstPowerLossLikeTheOthers() {
    Create();
    Show();
    QVERIFY(!Check("safeAgainstPowerLossCheck")->isChecked());
    Check("safeAgainstPowerLossCheck")->click();
    Button("okButton")->click();
    QVERIFY(settings_.safeAgainstPowerLoss);
    Show();
    QVERIFY(Check("safeAgainstPowerLossCheck")->isChecked());
    Button("defaultButton")->click();
    QVERIFY(!Check("safeAgainstPowerLossCheck")->isChecked());
  }

  // "&Options" in the main window shows the one dialog modally; the batch's switch values are
  // what it shows.
  void TheMenuShowsTheDialogModally() {
    // Builds the main window and its dialog together and leaves settings_ and options_ unused. The
    // temporary directory from init is still in place.
    StartUpWindows windows = CreateMainWindows({});
    windows.mainWindow->show();
    // Changed after the windows were made, so the tick seen below shows that the dialog reads the
    // main window's settings when it is shown, not when it is built.
    windows.mainWindow->Settings().compactFile = true;
    // Both are filled from inside the callback, which holds them by reference, so they are
    // declared before the catcher and outlive it.
    QWidget* shown = nullptr;
    bool compactShown = false;
    test::ModalCatcher catcher([&](QWidget* dialog) {
      shown = dialog;
      compactShown = dialog->findChild<QCheckBox*>("compactFileCheck")->isChecked();
      // Closes the dialog from within its modal showing; otherwise trigger() below would wait for
      // a user. The box is read before this, while the dialog is still up.
      static_cast<QDialog*>(dialog)->reject();
    });
    windows.mainWindow->findChild<QAction*>("optionsAction")->trigger();
    QCOMPARE(shown, windows.optionsDialog);
    QVERIFY(compactShown);
    QVERIFY(!windows.optionsDialog->isVisible());
  }
};

}  // namespace quorvel

// Provides main with a QApplication and runs the class's slots. The moc file is included after it
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(quorvel::OptionsDialogTest)
#include "options_dialog_test.moc"
