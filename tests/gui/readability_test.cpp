// SPDX-License-Identifier: MIT
// The window reads well: every text keeps a contrast of 4.5:1 in a light and a dark palette,
// links take a colour that reads, long tooltips wrap, the empty log shows a hint, Stop stays in
// reach at the smallest size, and the keys, the open dialog's button and "Preview drops" say
// what they do.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include "gui/about_dialog.h"
#include "gui/contrast.h"
#include "gui/log_placeholder.h"
#include "gui/main_window.h"
#include "gui/open_dialog.h"
#include "gui/options_dialog.h"
#include "gui/processing_log.h"
#include "gui/settings_summary.h"
#include "gui/tool_tips.h"
#include "gui/url_label.h"
#include "gui_test_support.h"

namespace quorvel {
namespace {

// A dark palette as desktop themes make it, its placeholder text half transparent.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(53, 53, 56));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Link, QColor(30, 60, 160));  // a dark blue, as some themes leave it
  dark.setColor(QPalette::PlaceholderText, QColor(230, 230, 230, 90));
  return dark;
}

QPalette LightPalette() {
  return QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
}

}  // namespace

class ReadabilityTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() {
    QApplication::setPalette(LightPalette());
    QCOMPARE(TearDownWindow(), size_t{0});
  }

  void ContrastRatios() {
    QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(ContrastRatio(Qt::white, Qt::white), 1.0);
    QVERIFY(std::abs(ContrastRatio(QColor(118, 118, 118), Qt::white) - 4.54) < 0.01);
    const QColor grey(150, 150, 150);
    QVERIFY(ContrastRatio(grey, Qt::white) < 4.5);
    QVERIFY(ContrastRatio(Readable(grey, Qt::white), Qt::white) >= 4.5);
    QVERIFY(ContrastRatio(Readable(grey, Qt::black), Qt::black) >= 4.5);
    QCOMPARE(Readable(Qt::black, Qt::white), QColor(Qt::black));  // what reads stays
  }

  void EveryTextReads_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }

  // The quiet entries (a preview, nothing to do), the empty log's hint, the status bar and the
  // About dialog's texts and links, each against what it is drawn on.
  void EveryTextReads() {
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? DarkPalette() : LightPalette());
    main_->setPalette(QApplication::palette());
    Tree()->setPalette(QApplication::palette());
    const QPalette& colors = Tree()->palette();
    const QColor base = colors.color(QPalette::Base);
    const auto* hint = main_->findChild<QLabel*>("logPlaceholder");
    QVERIFY(hint != nullptr && hint->isVisible());
    QVERIFY2(ContrastRatio(hint->palette().color(QPalette::WindowText), base) >= 4.5, "the hint");
    for (const FileOutcome outcome :
         {FileOutcome::kPreviewed, FileOutcome::kNothingToDo, FileOutcome::kCleaned}) {
      main_->EntryStarted(test::BegunReport("a.wav"));
      main_->Log().SetOutcome(outcome);
      const QColor text = main_->Log().CurrentEntry()->foreground(0).color();
      QVERIFY2(ContrastRatio(text, base) >= 4.5, qPrintable(text.name()));
    }
    const QLabel* status = main_->findChild<QLabel*>("statusLabel");
    QVERIFY(ContrastRatio(status->palette().color(QPalette::WindowText),
                          status->palette().color(QPalette::Window)) >= 4.5);
    AboutDialog about(main_);
    about.Prepare(main_->windowTitle());
    for (const UrlLabel* link : about.findChildren<UrlLabel*>()) {
      QVERIFY2(ContrastRatio(link->FontColor(), link->palette().color(QPalette::Window)) >= 4.5,
               qPrintable(link->objectName()));
    }
    for (const QLabel* label : about.findChildren<QLabel*>()) {
      const QString style = label->styleSheet();
      if (style.startsWith("color: #")) {
        QVERIFY2(ContrastRatio(QColor::fromString(style.mid(7, 7)),
                               label->palette().color(QPalette::Window)) >= 4.5,
                 qPrintable(label->objectName()));
      } else {
        QVERIFY2(style.isEmpty() || style.startsWith("font"), qPrintable(style));
      }
      QVERIFY2(ContrastRatio(label->palette().color(QPalette::WindowText),
                             label->palette().color(QPalette::Window)) >= 4.5,
               qPrintable(label->objectName()));
    }
  }

  // In a light palette the links stay the blue they always were.
  void LinksStayBlueWhereBlueReads() {
    QApplication::setPalette(LightPalette());
    AboutDialog about(main_);
    for (const UrlLabel* link : about.findChildren<UrlLabel*>()) {
      QCOMPARE(link->FontColor(), QColor(0, 0, 255));
    }
  }

  // Long tooltips become rich text, which the toolkit wraps; short ones stay as they are.
  void LongToolTipsWrap() {
    QCOMPARE(WrappedToolTip("Short tip"), QString("Short tip"));
    const QString tip = QString("A <long> tip that goes on and on ").repeated(3);
    QCOMPARE(WrappedToolTip(tip), "<p>" + tip.toHtmlEscaped() + "</p>");
    OptionsDialog options(main_->Settings(), main_);
    int long_ = 0;
    for (const QWidget* widget : options.findChildren<QWidget*>()) {
      const QString text = widget->toolTip();
      if (text.size() <= 60) continue;
      ++long_;
      QVERIFY2(Qt::mightBeRichText(text), qPrintable(widget->objectName()));
    }
    QVERIFY(long_ > 0);
    // Shown, such a tooltip takes a few lines of a readable width, not one long line.
    // Narrower than the screen: the toolkit wraps a plain tooltip only when it is wider.
    const QString longTip(
        "Writes the journal through to the disk before the file changes; each file takes longer.");
    QToolTip::showText(main_->mapToGlobal(QPoint(10, 10)), WrappedToolTip(longTip), main_);
    QWidget* shown = nullptr;
    QVERIFY(test::WaitFor([&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) shown = widget;
      }
      return shown != nullptr;
    }));
    QVERIFY2(2 * shown->height() > 3 * shown->fontMetrics().height(),
             qPrintable(QString("%1 x %2").arg(shown->width()).arg(shown->height())));
    QVERIFY(shown->width() < shown->fontMetrics().horizontalAdvance(longTip));
    QToolTip::hideText();
  }

  void TheEmptyLogShowsAHint() {
    const auto* hint = main_->findChild<QLabel*>("logPlaceholder");
    QVERIFY(hint->isVisible());
    QVERIFY(hint->text().startsWith("Drop WAV files here"));
    QCOMPARE(Tree()->topLevelItemCount(), 0);  // drawn, not an entry
    main_->EntryStarted(test::BegunReport("a.wav"));
    QVERIFY(!hint->isVisible());
    main_->Log().Clear();
    QVERIFY(hint->isVisible());
  }

  // At the smallest size Stop is still wholly in the window; the status text gives way.
  void StopStaysInReachAtTheSmallestSize() {
    main_->findChild<QLabel*>("statusLabel")
        ->setText(
            QString("a very long status text that would push everything else away ").repeated(4));
    main_->resize(main_->minimumSize());
    QVERIFY(test::WaitFor([&] { return main_->size() == main_->minimumSize(); }, 2000));
    QTest::qWait(20);
    const auto* stop = main_->findChild<QToolButton*>("stopButton");
    QVERIFY(stop->isVisible());
    const QRect inWindow(stop->mapTo(main_, QPoint(0, 0)), stop->size());
    QVERIFY(main_->rect().contains(inWindow));
    QVERIFY(stop->width() >= stop->sizeHint().width());
  }

  // The About dialog is as large as its text and offers no maximize button.
  void AboutShowsItsWholeTextAndCantBeMaximized() {
    AboutDialog about(main_);
    about.Prepare(main_->windowTitle());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    for (QPlainTextEdit* memo : about.findChildren<QPlainTextEdit*>()) {
      if (!memo->isVisible()) continue;
      QVERIFY2(memo->verticalScrollBar()->maximum() == 0 || memo->verticalScrollBar()->isVisible(),
               qPrintable(memo->objectName()));
    }
  }

  void KeysBesideTheDescriptions() {
    QCOMPARE(Action("startAction")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(Action("exitAction")->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(Action("aboutAction")->shortcut(), QKeySequence("F1"));
    QCOMPARE(Action("startAction")->text(), QString("&Start"));
    QCOMPARE(Action("exitAction")->text(), QString("E&xit!"));
  }

  void TheOpenDialogSaysWhatTheChoiceWillDo() {
    for (const JobMode mode : {JobMode::kApply, JobMode::kPreview}) {
      QFileDialog dialog;
      SetUpOpenDialog(dialog, mode);
      QCOMPARE(dialog.labelText(QFileDialog::Accept),
               mode == JobMode::kPreview ? QString("Preview") : QString("Clean"));
      QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
      QCOMPARE(dialog.windowTitle(), QString("Open WAV file(s) - one or more at once"));
    }
    std::vector<JobMode> modes;
    main_->SetFileChooser([&](QWidget*, const QString&) {
      modes.push_back(main_->ChoosingMode());
      return QStringList();
    });
    Action("previewAction")->trigger();
    Action("startAction")->trigger();
    QCOMPARE(modes, std::vector<JobMode>({JobMode::kPreview, JobMode::kApply}));
  }

  // Shown in the status bar while it is on, and on again at the next start.
  void PreviewDropsIsShownAndRemembered() {
    const auto* mark = main_->findChild<QLabel*>("previewDropsLabel");
    QVERIFY(!mark->isVisible());
    Action("previewDropsAction")->setChecked(true);
    QVERIFY(mark->isVisible());
    MainWindow next({}, window_->Echo());
    QVERIFY(next.findChild<QAction*>("previewDropsAction")->isChecked());
    next.findChild<QAction*>("previewDropsAction")->setChecked(false);
    MainWindow third({}, window_->Echo());
    QVERIFY(!third.findChild<QAction*>("previewDropsAction")->isChecked());
  }

  void SettingsSummaries() {
    TrimSettings s = DefaultSettings();
    QCOMPARE(SettingsSummary(s), std::string("Trim both ends (digital silence), truncate"));
    s.trimBegin = false;
    s.silenceIsDigital = false;
    s.silenceLevel = 3;
    s.compactFile = true;
    s.normalize = true;
    s.normalizeLevel = 1;
    s.endSilenceLength = 5;
    s.track2352 = true;
    QCOMPARE(SettingsSummary(s),
             "Trim the end (analog silence below -48 dB), compact, truncate, "
             "normalize to " +
                 std::string(NormalizeLevelTexts()[1])
                     .substr(NormalizeLevelTexts()[1].find_first_not_of(' ')) +
                 ", add 0.5s of silence, pad to CD sectors");
    s.normalizeMode = kNormalizeLoudness;
    s.loudnessTarget = -23;
    s.truePeakLimit = -20;
    s.albumGain = true;
    s.writeReplayGain = true;
    QCOMPARE(
        SettingsSummary(s),
        std::string("Trim the end (analog silence below -48 dB), compact, truncate, normalize the "
                    "loudness to -23 LUFS (true peak at most -2.0 dBTP), write ReplayGain tags, "
                    "as one album, add 0.5s of silence, pad to CD sectors"));
    s.keepMetadata = false;  // no tags without them
    s.normalize = false;     // nor an album
    QCOMPARE(SettingsSummary(s),
             std::string("Trim the end (analog silence below -48 dB), compact, truncate, add 0.5s "
                         "of silence, pad to CD sectors"));
    s.trimEnd = false;
    QCOMPARE(SettingsSummary(s).rfind("No trimming, compact", 0), 0u);
    QCOMPARE(SettingsSummary(s, s).substr(SettingsSummary(s).size()), std::string(" - as saved"));
    QCOMPARE(SettingsSummary(s, DefaultSettings()).substr(SettingsSummary(s).size()),
             std::string(" - for this run only (not saved)"));
  }

  // While idle the status bar names the settings the next Start or drop applies, and whether
  // they are the saved ones; Options says what OK and Save keep.
  void TheNextRunsSettingsAreShown() {
    auto* options = new OptionsDialog(main_->Settings(), main_);
    main_->SetOptionsDialog(options);
    const auto* line = main_->findChild<QLabel*>("settingsLabel");
    QVERIFY(line->isVisible());
    QVERIFY2(line->text().endsWith(" - as saved"), qPrintable(line->text()));
    const auto* note = options->findChild<QLabel*>("buttonNote");
    QVERIFY(note != nullptr);
    QCOMPARE(note->text(),
             QString("OK keeps these settings for this run; Save also keeps them for the next "
                     "start."));
    test::ModalCatcher confirm([&](QWidget* dialog) {
      if (dialog != options) return;
      options->findChild<QCheckBox*>("normalizeCheck")->click();
      options->findChild<QPushButton*>("okButton")->click();
    });
    Action("optionsAction")->trigger();
    QVERIFY2(line->text().contains("normalize to ") &&
                 line->text().endsWith(" - for this run only (not saved)"),
             qPrintable(line->text()));
    test::ModalCatcher save([&](QWidget* dialog) {
      if (dialog != options) return;
      options->findChild<QPushButton*>("saveButton")->click();
      options->findChild<QPushButton*>("cancelButton")->click();
    });
    Action("optionsAction")->trigger();
    QVERIFY2(line->text().endsWith(" - as saved"), qPrintable(line->text()));
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::ReadabilityTest)
#include "readability_test.moc"
