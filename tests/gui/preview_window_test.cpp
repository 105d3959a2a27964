// SPDX-License-Identifier: MIT
// The preview in the window: the Preview menu, previewed drops, "Clean now", the pictures under
// the entries, and a log of a thousand previewed files that keeps every picture.

#include <QtTest/qtestspontaneevent.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "gui/ends_picture_delegate.h"
#include "gui/ends_picture_painter.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "support/music_synth.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

// 0.5 s of silence, a tone, 1 s of silence: with 2-second scan windows the cuts lie a quarter
// into the start window and half way into the end window.
std::string WriteQuarterSong(const std::string& path) {
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(22050);
  test::Append(wav.frames, test::ToneFrames(200000, 12000, -12000));
  test::Append(wav.frames, test::ZeroFrames(44100));
  test::WriteFileBytes(path, wav.Bytes());
  return path;
}

// A tooltip's text, without the paragraph a long one is wrapped in.
QString Plain(QString toolTip) {
  return toolTip.remove(QStringLiteral("<p>")).remove(QStringLiteral("</p>"));
}

QTreeWidgetItem* PictureRow(QTreeWidgetItem* entry) {
  for (int i = 0; i < entry->childCount(); ++i) {
    if (entry->child(i)->data(0, kEndsPictureRole).isValid()) return entry->child(i);
  }
  return nullptr;
}

}  // namespace

class PreviewWindowTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  void Choose(const std::vector<std::string>& paths) { SetChosenFiles(paths); }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  // "Preview files..." chooses files as Start does; each gets its report in the words of what
  // would be done and a picture of its ends, and no file changes.
  void PreviewChoosesFilesAndWritesNothing() {
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    const std::vector<uint8_t> bytes = test::ReadFileBytes(a);
    Choose({a, b});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    QCOMPARE(Tree()->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
      QTreeWidgetItem* entry = Tree()->topLevelItem(i);
      const std::string name = i == 0 ? "a.wav" : "b.wav";
      std::string expected = name;
      expected.append(
          " - Preview - would be cleaned.\n"
          "  0.02s (1000 samples) would be removed from the beginning.\n"
          "  0.01s (500 samples) would be removed from the end.\n"
          "  WAV would be truncated (2.0Kb would be recovered).\n");
      QCOMPARE(test::EntryText(entry), expected);
      QVERIFY(PictureRow(entry) != nullptr);
      QCOMPARE(EndsPictureOf(entry)->start->cut, 1000);
    }
    QCOMPARE(test::ReadFileBytes(a), bytes);
    QCOMPARE(test::ReadFileBytes(b), bytes);
  }

  void PreviewDropsToggle() {
    QAction* toggle = Action("previewDropsAction");
    QVERIFY(toggle->isCheckable());
    QVERIFY(!toggle->isChecked());
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::vector<uint8_t> bytes = test::ReadFileBytes(a);
    toggle->setChecked(true);
    QVERIFY(test::SendDrop(main_, test::FileUrls({a})));
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 1; }));
    QVERIFY(WaitIdle());
    QCOMPARE(Tree()->topLevelItem(0)->text(0), QString("a.wav - Preview - would be cleaned."));
    QCOMPARE(test::ReadFileBytes(a), bytes);
    toggle->setChecked(false);
    QVERIFY(test::SendDrop(main_, test::FileUrls({a})));
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2; }));
    QVERIFY(WaitIdle());
    QCOMPARE(Tree()->topLevelItem(1)->text(0), QString("a.wav - Done."));
  }

  // "E&xit!", Esc and the window manager's close ask first while previews were never cleaned;
  // "No" keeps the window. Once they are queued for cleaning, or for the batch's own close, the
  // window closes without asking.
  void ClosingWithUncleanedPreviewsAsksFirst() {
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    std::vector<int> asked;
    main_->SetCloseQuestion([&](QWidget*, int previews) {
      asked.push_back(previews);
      return false;
    });
    Choose({a, b});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    Action("exitAction")->trigger();
    QTest::keyClick(main_, Qt::Key_Escape);
    QCloseEvent managersClose;
    QSpontaneKeyEvent::setSpontaneous(&managersClose);
    QApplication::instance()->notify(main_, &managersClose);  // sendEvent would clear the flag
    QCOMPARE(asked, std::vector<int>({2, 2, 2}));
    QVERIFY(main_->isVisible());
    Tree()->topLevelItem(0)->setSelected(true);
    Action("cleanNowAction")->trigger();
    QVERIFY(WaitIdle());
    Action("exitAction")->trigger();
    QCOMPARE(asked, std::vector<int>({2, 2, 2, 1}));
    QVERIFY(main_->isVisible());
    QVERIFY(main_->close());  // not the user's: a signal's, say
    QCOMPARE(asked.size(), size_t{4});
  }

  // "Clean now" (Ctrl+Return) runs the selected previewed files with the settings of their
  // preview, whatever the window's settings are now, and does what the preview said.
  void CleanNowUsesThePreviewsSettings() {
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    const std::string refused = dir_->File("c.wav");
    test::WavBuilder mono;
    mono.channels = 1;
    mono.frames = test::ToneFrames(200000);
    test::WriteFileBytes(refused, mono.Bytes());
    Choose({a, b, refused});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    QAction* cleanNow = Action("cleanNowAction");
    QVERIFY(!cleanNow->isEnabled());  // nothing selected

    main_->Settings().trimEnd = false;  // what the window would do now
    QTreeWidgetItem* first = Tree()->topLevelItem(0);
    QTreeWidgetItem* second = Tree()->topLevelItem(1);
    Tree()->clearSelection();
    Tree()->topLevelItem(2)->setSelected(true);  // the refused one: nothing to clean
    QVERIFY(!cleanNow->isEnabled());
    second->child(0)->setSelected(true);  // a detail line stands for its entry
    first->setSelected(true);
    QVERIFY(cleanNow->isEnabled());
    QTest::keyClick(main_, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 5; }));
    QVERIFY(WaitIdle());

    // Each is cleaned as its preview saw it: both ends cut, though the window no longer trims
    // the end.
    for (const int i : {3, 4}) {
      QCOMPARE(static_cast<FileOutcome>(Tree()->topLevelItem(i)->data(0, kOutcomeRole).toInt()),
               FileOutcome::kCleaned);
    }
    QCOMPARE(first->text(0), QString("a.wav - Preview - would be cleaned. - Cleaned since."));
    QCOMPARE(std::filesystem::file_size(a), uintmax_t{44 + 4 * 201000});
    QCOMPARE(std::filesystem::file_size(b), uintmax_t{44 + 4 * 201000});
    // Queued once: the previews offer it no more.
    Tree()->clearSelection();
    first->setSelected(true);
    QVERIFY(!cleanNow->isEnabled());
  }

  // Seven previews of four files (one of them also through a hard link): a close asks about four
  // files. A later run that cleans a file marks each of its previews "Cleaned since." and makes
  // them offer "Clean now" no more; the files still to clean are the others.
  void PreviewsSayWhenALaterRunCleanedTheirFile() {
    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    const std::string c = test::WriteSong(dir_->File("c.wav"));
    const std::string d = test::WriteSong(dir_->File("d.wav"));
    const std::string link = dir_->File("a link.wav");
    std::filesystem::create_hard_link(a, link);
    std::vector<int> asked;
    main_->SetCloseQuestion([&](QWidget*, int previews) {
      asked.push_back(previews);
      return false;
    });
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{a, b, c, d}, std::vector<std::string>{a, b, link}}) {
      Choose(files);
      Action("previewAction")->trigger();
      QVERIFY(WaitIdle());
    }
    QCOMPARE(Tree()->topLevelItemCount(), 7);
    Action("exitAction")->trigger();
    QCOMPARE(asked, std::vector<int>({4}));

    Choose({b});
    Action("startAction")->trigger();
    QVERIFY(WaitIdle());
    for (const int entry : {1, 5}) {
      QCOMPARE(Tree()->topLevelItem(entry)->text(0),
               QString("b.wav - Preview - would be cleaned. - Cleaned since."));
    }
    QCOMPARE(Tree()->topLevelItem(0)->text(0), QString("a.wav - Preview - would be cleaned."));
    QAction* cleanNow = Action("cleanNowAction");
    Tree()->clearSelection();
    Tree()->topLevelItem(5)->setSelected(true);
    QVERIFY(!cleanNow->isEnabled());
    QCOMPARE(Plain(cleanNow->toolTip()),
             QString("The selected files have been run again since their preview."));
    Action("exitAction")->trigger();
    QCOMPARE(asked, std::vector<int>({4, 3}));

    // "Clean now" on the hard link's preview cleans a.wav: its other previews say so too.
    Tree()->clearSelection();
    Tree()->topLevelItem(6)->setSelected(true);
    QVERIFY(cleanNow->isEnabled());
    cleanNow->trigger();
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 9; }));
    QVERIFY(WaitIdle());
    QVERIFY(Tree()->topLevelItem(0)->text(0).endsWith(" - Cleaned since."));
    QVERIFY(Tree()->topLevelItem(4)->text(0).endsWith(" - Cleaned since."));
    Action("exitAction")->trigger();
    QCOMPARE(asked, std::vector<int>({4, 3, 2}));
    // A later preview of c.wav is c.wav's newest entry: still one file.
    Choose({c});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    Action("exitAction")->trigger();
    QCOMPARE(asked, std::vector<int>({4, 3, 2, 2}));
    QVERIFY(main_->isVisible());
  }

  // Disabled, "Clean now" says why in its tooltip, which its menus show: nothing selected, no
  // preview in the selection, queued already, the window closing.
  void CleanNowSaysWhyItIsDisabled() {
    QAction* cleanNow = Action("cleanNowAction");
    QVERIFY(!cleanNow->isEnabled());
    QCOMPARE(Plain(cleanNow->toolTip()),
             QString("Select the entries of previewed files to clean them."));
    const auto shownInMenu = [&] {
      QMenu* menu = main_->findChild<QMenu*>("previewMenu");
      menu->popup(main_->mapToGlobal(QPoint(10, 10)));
      const QPoint at = menu->actionGeometry(cleanNow).center();
      QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
      QApplication::sendEvent(menu, &help);
      const QString shown = QToolTip::text();
      menu->hide();
      return shown;
    };
    QCOMPARE(shownInMenu(), cleanNow->toolTip());

    const std::string a = test::WriteSong(dir_->File("a.wav"));
    const std::string b = test::WriteSong(dir_->File("b.wav"));
    Choose({a, b});
    Action("startAction")->trigger();
    QVERIFY(WaitIdle());
    Choose({a, b});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    Tree()->topLevelItem(0)->setSelected(true);  // cleaned, no preview
    QVERIFY(!cleanNow->isEnabled());
    QCOMPARE(Plain(cleanNow->toolTip()),
             QString("The selection holds no preview: only previewed files are cleaned now."));
    Tree()->topLevelItem(2)->setSelected(true);
    QVERIFY(cleanNow->isEnabled());

    // Held at the start of a.wav's cleaning, b.wav's preview waits in the queue.
    test::JobGate atFirst("a.wav");
    main_->SetJobGate(atFirst.Function());
    Tree()->topLevelItem(3)->setSelected(true);
    cleanNow->trigger();
    QVERIFY(atFirst.WaitReached());
    Tree()->clearSelection();
    Tree()->topLevelItem(3)->setSelected(true);
    QVERIFY(!cleanNow->isEnabled());
    QCOMPARE(Plain(cleanNow->toolTip()),
             QString("The selected previews are queued for cleaning already."));
    QCOMPARE(shownInMenu(), cleanNow->toolTip());
    main_->close();
    QCOMPARE(Plain(cleanNow->toolTip()), QString("Not while the window closes."));
    atFirst.Release();
    QVERIFY(test::WaitFor([&] { return !main_->isVisible(); }));
  }

  // The picture under an expanded entry, drawn offscreen: the start window's cut marker stands a
  // quarter into its plot, the end window's half way.
  void PictureShowsTheCutPoints() {
    const std::string song = WriteQuarterSong(dir_->File("q.wav"));
    Choose({song});
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle());
    QTreeWidgetItem* entry = Tree()->topLevelItem(0);
    QTreeWidgetItem* row = PictureRow(entry);
    QVERIFY(row != nullptr);
    QPalette palette = Tree()->palette();
    palette.setColor(QPalette::Highlight, QColor(255, 0, 0));
    Tree()->setPalette(palette);
    entry->setExpanded(true);
    Tree()->scrollToItem(row);
    QApplication::processEvents();

    QImage image(Tree()->viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    Tree()->viewport()->render(&image);
    const QRect rowRect = Tree()->visualItemRect(row);
    const EndsPicturePainter layout(*EndsPictureOf(entry),
                                    EndsPictureDelegate::PictureArea(rowRect),
                                    Tree()->fontMetrics().height());
    const std::shared_ptr<const EndsPicture> picture = EndsPictureOf(entry);
    QCOMPARE(picture->start->cut, 22050);
    QCOMPARE(picture->end->cut, 88192 - 44100);
    const int y = int(layout.StartPlot().center().y()) - 5;
    std::set<int> red;
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == QColor(255, 0, 0)) red.insert(x);
    }
    const qreal startX = EndsPicturePainter::CutX(layout.StartPlot(), *picture->start);
    const qreal endX = EndsPicturePainter::CutX(layout.EndPlot(), *picture->end);
    QVERIFY(std::abs(startX - (layout.StartPlot().left() + layout.StartPlot().width() / 4)) < 1);
    QVERIFY(!red.empty());
    for (int x : red) {
      QVERIFY2(
          std::abs(x - startX) <= 2 || std::abs(x - endX) <= 2,
          qPrintable(QStringLiteral("red at %1, cuts at %2 and %3").arg(x).arg(startX).arg(endX)));
    }
    QVERIFY(std::any_of(red.begin(), red.end(), [&](int x) { return std::abs(x - startX) <= 2; }));
    QVERIFY(std::any_of(red.begin(), red.end(), [&](int x) { return std::abs(x - endX) <= 2; }));
  }

  // A thousand small files previewed, then every entry expanded and the log scrolled through
  // page by page, so that every picture is drawn: every entry keeps its picture. How long the
  // event loop waits meanwhile is measured by bench/preview_latency_main.cpp, not here.
  void AThousandPreviewsKeepTheirPictures() {
    constexpr int kFiles = 1000;
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
      std::string name = std::to_string(i);
      name.append(".wav");
      paths.push_back(test::WriteSparseSilence(dir_->File(name), 4 * 44100 + 1000));
    }
    Choose(paths);
    Action("previewAction")->trigger();
    QVERIFY(WaitIdle(120000));
    QCOMPARE(Tree()->topLevelItemCount(), kFiles);
    for (int i = 0; i < kFiles; ++i) QVERIFY(PictureRow(Tree()->topLevelItem(i)) != nullptr);

    Tree()->expandAll();
    QApplication::processEvents();
    QScrollBar* bar = Tree()->verticalScrollBar();
    bar->setValue(0);
    QTimer scroll;
    scroll.setInterval(5);
    connect(&scroll, &QTimer::timeout, this,
            [&] { bar->setValue(bar->value() + bar->pageStep()); });
    scroll.start();
    QVERIFY(test::WaitFor([&] { return bar->value() >= bar->maximum(); }, 120000));
    QVERIFY(test::ProcessQueuedWork());  // the last page is drawn
    scroll.stop();
    for (int i = 0; i < kFiles; ++i) QVERIFY(PictureRow(Tree()->topLevelItem(i)) != nullptr);
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::PreviewWindowTest)
#include "preview_window_test.moc"
