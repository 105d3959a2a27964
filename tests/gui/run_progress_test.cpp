// SPDX-License-Identifier: MIT
// The whole run's progress: files and bytes of the total, the time left once a file is done, in
// the status bar and the window's title while the run lasts; a preview's summary says what it
// would remove.

#include "gui/run_progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <algorithm>

#include "gui/app_identity.h"
#include "gui/main_window.h"
#include "gui/status_texts.h"
#include "gui_test_support.h"
#include "support/wav_builder.h"

namespace quorvel {

class RunProgressTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  std::string FileOf(const std::string& name, size_t bytes) const {
    test::WriteFileBytes(dir_->File(name), std::vector<uint8_t>(bytes, 1));
    return dir_->File(name);
  }
  QString Status() const { return main_->findChild<QLabel*>("statusLabel")->text(); }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  // Three files of 1, 3 and 4 MiB and a folder that weighs nothing: the share goes by bytes, and
  // the time left comes once the first file is done.
  void BytesAndTimeLeft() {
    const size_t mib = 1024 * 1024;
    RunProgress run;
    run.AddFiles({FileOf("a.wav", mib), FileOf("b.wav", 3 * mib)});
    run.AddFiles({FileOf("c.wav", 4 * mib), dir_->Path()});
    QCOMPARE(run.FilesTotal(), 4);
    QCOMPARE(run.Fraction(), 0.0);
    QCOMPARE(RunProgressText(run, 5), std::string("0.0 of 8.0 MB"));
    run.FileStarted();
    run.SetFileFraction(0.5);
    QCOMPARE(run.Fraction(), 0.0625);
    QVERIFY(run.SecondsLeft(1) < 0);  // nothing done yet
    run.FileStarted();
    QCOMPARE(run.Fraction(), 0.125);
    QCOMPARE(RunProgressText(run, 10), std::string("1.0 of 8.0 MB - about 1:10 left"));
    run.SetFileFraction(1.0);
    QCOMPARE(run.Fraction(), 0.5);
    QCOMPARE(run.SecondsLeft(20), 20.0);
    run.FileStarted();
    run.FileStarted();  // the folder
    QCOMPARE(run.Fraction(), 1.0);
    QCOMPARE(run.FileNumber(), 4);
  }

  // A batch says only how many files it has: the share goes by files, no bytes are shown.
  void ABatchIsCountedInFiles() {
    RunProgress run;
    run.SetBatchFiles(4);
    run.FileStarted();
    QCOMPARE(RunProgressText(run, 3), std::string());
    run.FileStarted();
    run.SetFileFraction(0.5);
    QCOMPARE(run.Fraction(), 0.375);
    QCOMPARE(RunProgressText(run, 30), std::string("about 50 s left"));
  }

  // Within a file the share only moves forward (a later stage that shows less keeps it), the
  // file's end makes it whole, and the next file starts from nothing.
  void AFilesShareOnlyMovesForward() {
    const size_t mib = 1024 * 1024;
    RunProgress run;
    run.AddFiles({FileOf("a.wav", mib), FileOf("b.wav", mib)});
    run.FileStarted();
    run.SetFileFraction(0.6);
    QCOMPARE(run.Fraction(), 0.3);
    run.SetFileFraction(0.2);
    QCOMPARE(run.Fraction(), 0.3);
    run.SetFileFraction(0.8);
    QCOMPARE(run.Fraction(), 0.4);
    run.FileFinished();
    QCOMPARE(run.Fraction(), 0.5);
    run.FileStarted();
    QCOMPARE(run.Fraction(), 0.5);
    run.SetFileFraction(0.5);
    QCOMPARE(run.Fraction(), 0.75);
  }

  // Several files at a time: the files done beyond those shown count as done, weighed as the
  // files that follow, and the next file shown is one of them.
  void FilesDoneAheadCountAsDone() {
    const size_t mib = 1024 * 1024;
    RunProgress run;
    run.AddFiles({FileOf("a.wav", mib), FileOf("b.wav", mib), FileOf("c.wav", 2 * mib),
                  FileOf("d.wav", 4 * mib)});
    run.SetFilesAhead(1);
    QCOMPARE(run.Fraction(), 0.125);  // before the first file is shown
    run.FileStarted();
    QCOMPARE(run.Fraction(), 0.125);
    run.SetFilesAhead(2);
    QCOMPARE(run.Fraction(), 0.5);  // a, then b and c
    run.FileFinished();
    QCOMPARE(run.Fraction(), 0.5);
    run.FileStarted();  // b, done
    QCOMPARE(run.Fraction(), 0.5);
    run.FileStarted();  // c, done
    QCOMPARE(run.Fraction(), 0.5);
    run.FileStarted();  // d, under way
    QCOMPARE(run.Fraction(), 0.5);
    run.SetFileFraction(0.5);
    QCOMPARE(run.Fraction(), 0.75);
    RunProgress batch;
    batch.SetBatchFiles(4);
    batch.SetFilesAhead(3);
    QCOMPARE(batch.Fraction(), 0.75);
    batch.FileStarted();
    QCOMPARE(batch.Fraction(), 0.75);
  }

  void RemainingTimes_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("seconds") << 12.2 << "13 s";
    QTest::newRow("last second below a minute") << 59.0 << "59 s";
    QTest::newRow("a minute") << 60.0 << "1:00";
    QTest::newRow("seconds below ten") << 65.0 << "1:05";
    QTest::newRow("minutes") << 83.0 << "1:23";
    QTest::newRow("last second below an hour") << 3599.0 << "59:59";
    QTest::newRow("an hour") << 3600.0 << "1:00:00";
    QTest::newRow("minutes and seconds below ten") << 3725.0 << "1:02:05";
    QTest::newRow("hours") << 3723.0 << "1:02:03";
    QTest::newRow("none") << -1.0 << "0 s";
  }
  void RemainingTimes() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(RemainingTimeText(seconds)), text);
  }

  // The status line joins the parts there are, in their order; the share names the file once
  // there is one.
  void TheStatusLineJoinsThePartsThereAre() {
    QCOMPARE(
        RunStatusText({.position = "File 2 of 3",
                       .progress = "1.0 of 8.0 MB",
                       .phase = "Searching for silence",
                       .stopping = true}),
        std::string("File 2 of 3 - 1.0 of 8.0 MB - Searching for silence - stopping afterwards"));
    QCOMPARE(RunStatusText({.position = "File 2 of 3", .phase = "Writing the header"}),
             std::string("File 2 of 3 - Writing the header"));
    QCOMPARE(RunStatusText({.progress = "about 5 s left"}), std::string("about 5 s left"));
    QCOMPARE(RunStatusText({}), std::string());
    // A stop asked for before the first file starts: nothing to join it to.
    QCOMPARE(RunStatusText({.stopping = true}), std::string("stopping afterwards"));
    QCOMPARE(RunShareText("", 0), std::string("0%"));
    QCOMPARE(RunShareText("File 1 of 2", 50), std::string("File 1 of 2, 50%"));
  }

  // While the run lasts the title and the status bar carry its progress; afterwards the title
  // is the caption again and the run's bar goes.
  void TheWindowShowsTheRunsProgress() {
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    const std::string c = test::WriteSong(dir_->File("c.wav"));
    test::JobGate atSecond("b.wav");
    main_->SetJobGate(atSecond.Function());
    SetChosenFiles({a, b, c});
    Action("startAction")->trigger();
    QVERIFY(atSecond.WaitReached());
    const QString caption = QString::fromUtf8(kMainCaption);
    QVERIFY(test::WaitFor([&] { return main_->windowTitle().startsWith("File 2 of 3, 33%"); }));
    QVERIFY(main_->windowTitle().endsWith(" - " + caption));
    const auto* runBar = main_->findChild<QProgressBar*>("runProgressBar");
    QVERIFY(runBar->isVisible());
    QVERIFY(Status().startsWith("File 2 of 3 - 0.8 of 2.3 MB - about "));
    atSecond.Release();
    QVERIFY(WaitIdle());
    QCOMPARE(main_->windowTitle(), caption);
    QVERIFY(!runBar->isVisible());
  }

  // Through a file's stages, its finishing one (the header) included, the title's share never
  // goes back; once the audio is in place the file counts as done.
  void TheTitlesShareOnlyMovesForward() {
    main_->Settings().compactFile = true;  // a rewrite, then the header
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    std::vector<int> shares;
    connect(main_, &QWidget::windowTitleChanged, this, [&](const QString& title) {
      const qsizetype comma = title.indexOf(", ");
      const qsizetype percent = title.indexOf("% - ");
      if (title.startsWith("File ") && comma > 0 && percent > comma) {
        shares.push_back(title.mid(comma + 2, percent - comma - 2).toInt());
      }
    });
    test::JobGate atHeader("a.wav", "Writing the header");
    main_->SetJobGate(atHeader.Function());
    SetChosenFiles({a, b});
    Action("startAction")->trigger();
    QVERIFY(atHeader.WaitReached());
    QVERIFY(test::WaitFor([&] { return main_->windowTitle().startsWith("File 1 of 2, 50%"); }));
    atHeader.Release();
    QVERIFY(WaitIdle());
    QStringList seen;
    for (const int share : shares) seen << QString::number(share);
    QVERIFY2(std::is_sorted(shares.begin(), shares.end()), qPrintable(seen.join(',')));
  }

  // After previews the summary says what they would remove (the songs lose 1000 + 500 frames).
  void APreviewsSummarySaysWhatWouldGo() {
    SetChosenFiles({test::WriteSong(dir_->File("a.wav")), test::WriteSong(dir_->File("b.wav"))});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    QCOMPARE(Status(),
             QString("0 cleaned, 0 with nothing to do, 0 refused, 0 failed, 2 previewed - "
                     "0.00s of audio removed, 0.07s would be removed by the previews"));
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::RunProgressTest)
#include "run_progress_test.moc"
