// SPDX-License-Identifier: MIT
// The About dialog and its link labels.

#include "gui/about_dialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "gui/main_window.h"
#include "gui/url_label.h"
#include "gui_test_support.h"

namespace quorvel {
namespace {

// Link colours the tests expect from UrlLabel::FontColor(): blue at rest, purple while the left
// button is held.
const QColor kBlue(0, 0, 255);
const QColor kPurple(128, 0, 128);

}  // namespace

// Drives the real dialog by mouse and keyboard and reads it back through child widgets found by
// object name. Tests that need the dialog call Show() first; cleanup() destroys it after each
// test, so no dialog state passes from one test to the next.
class AboutDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<AboutDialog> about_;

  // The name must be the object name of a child in the shown dialog: findChild gives null for an
  // unknown name, and the result is used directly.
  UrlLabel* Link(const char* name) const { return about_->findChild<UrlLabel*>(name); }
  QString Text(const char* name) const { return about_->findChild<QLabel*>(name)->text(); }

  // Replaces an earlier dialog, so a test may call it twice. Prepare() sets the title text before
  // the window appears.
  void Show() {
    about_ = std::make_unique<AboutDialog>();
    about_->Prepare("Quorvel ZOZ - v1.01 Kd 1999");
    about_->show();
    QVERIFY(QTest::qWaitForWindowExposed(about_.get()));
  }

 private slots:
  // Several tests close the last open window; by Qt's default that would ask the application to
  // quit while tests are still to run.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void cleanup() { about_.reset(); }

  void ShowsTitleTextsAndLinks() {
    Show();
    QCOMPARE(about_->windowTitle(), QString("About"));
    QCOMPARE(Text("titleLabel"), QString("Quorvel ZOZ - v1.01 Kd 1999"));
    QVERIFY(!Text("copyrightLabel").isEmpty());
    QCOMPARE(Text("webCaptionLabel"), QString("URL:"));
    QCOMPARE(Text("mailCaptionLabel"), QString("e-mail:"));
    QCOMPARE(Text("webLinkSeparator"), QString("/"));
    QCOMPARE(Text("mirrorOrLabel"), QString("or"));
    QCOMPARE(Text("mirrorNoteLabel"), QString("(mirror)"));
    QCOMPARE(about_->findChild<QPushButton*>("closeButton")->text(), QString("&Close"));
    const auto* pages = about_->findChild<QTabWidget*>("pageTabs");
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QString("Description"));
    QCOMPARE(pages->tabText(1), QString("Disclaimer"));
    QCOMPARE(pages->currentIndex(), 0);

    const QStringList description =
        about_->findChild<QPlainTextEdit*>("descriptionText")->toPlainText().split('\n');
    // The size is checked first because a failed QCOMPARE leaves the test, which keeps the indexes
    // up to 6 below in range.
    QCOMPARE(description.size(), 7);
    QCOMPARE(description[1], QString("1. It removes beginning and ending 'digital' silence."));
    QCOMPARE(description[3],
             QString("    What is left is really and only the song you want to encode."));
    QCOMPARE(description[5], QString());
    QCOMPARE(description[6], QString("For more information, check out my MP3 encoding page. You "
                                     "are also welcome to send me some feedback by e-mail."));
    const auto* disclaimer = about_->findChild<QPlainTextEdit*>("disclaimerText");
    // split() keeps empty parts, so blank lines and lines of one space count as different, and the
    // last empty entry stands for a newline at the end of the text.
    QCOMPARE(disclaimer->toPlainText().split('\n'),
             QStringList({"This software and all the accompanying files are provided \"as ",
                          "is\" and without any warranties expressed or implied including ", " ",
                          " ", "", " ", " ", " ", " ", ""}));
    QVERIFY(disclaimer->isReadOnly());
    QCOMPARE(disclaimer->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    QCOMPARE(Link("editionPageLink")->text(), QString("ZOZ"));
    for (const char* name : {"webPageLink", "mirrorLink", "editionPageLink", "mailLink"}) {
      QCOMPARE(Link(name)->cursor().shape(), Qt::PointingHandCursor);
      QCOMPARE(Link(name)->FontColor(), kBlue);
      QVERIFY(Link(name)->font().underline());
      QVERIFY(Link(name)->Url().startsWith(
          Link(name)->Url().startsWith("mailto:") ? QString("mailto:") : QString("https://")));
    }
    // The web link's caption is its address without the scheme.
    QCOMPARE("https://" + Link("webPageLink")->text(), Link("webPageLink")->Url());
    QVERIFY(Link("mirrorLink")->Url().contains(Link("mirrorLink")->text()));
    // The caption is the bare address; the scheme and the subject are only in the URL.
    QCOMPARE(Link("mailLink")->Url(), "mailto:" + Link("mailLink")->text() + "?subject=Quorvel");
  }

  // Each click opens the link's URL, not its caption; the label is purple while held.
  void ClickOpensTheUrl() {
    Show();
    test::UrlRecorder recorder;
    UrlLabel* mail = Link("mailLink");
    // Press and release are sent apart so that the held colour can be checked, and that the press
    // alone opens nothing.
    QTest::mousePress(mail, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(mail->FontColor(), kPurple);
    QVERIFY(recorder.opened.empty());
    QTest::mouseRelease(mail, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(mail->FontColor(), kBlue);
    QTest::mouseClick(Link("editionPageLink"), Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(recorder.opened.size(), size_t{2});
    QCOMPARE(recorder.opened[0], QUrl("mailto:" + mail->text() + "?subject=Quorvel"));
    QCOMPARE(recorder.opened[1], QUrl(Link("editionPageLink")->Url()));
  }

  void OtherButtonsAndReleasesOutsideOpenNothing() {
    Show();
    test::UrlRecorder recorder;
    UrlLabel* link = Link("webPageLink");
    QTest::mousePress(link, Qt::MiddleButton, {}, QPoint(2, 2));
    QCOMPARE(link->FontColor(), kBlue);
    QTest::mouseRelease(link, Qt::MiddleButton, {}, QPoint(2, 2));
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(2, 2));
    // The point lies above and left of the label, so the release cancels the click, yet the colour
    // must still return to blue.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(link->FontColor(), kBlue);
    QVERIFY(recorder.opened.empty());
  }

  // A blank URL opens the caption; blank both: nothing.
  void BlankUrlOpensTheCaption() {
    test::UrlRecorder recorder;
    UrlLabel label;
    label.setText("www.example.org/mp3/");
    label.SetUrl(" \t ");
    // The label stands in no layout, so it gets a size that surely contains the click at (2, 2).
    label.resize(100, 20);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(2, 2));
    label.setText("  ");
    label.SetUrl(QString());
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(2, 2));
    // Two clicks but one URL: the second, with caption and URL both blank, adds nothing.
    QCOMPARE(recorder.opened.size(), size_t{1});
    // Parsed as it stands, the caption would be all path with an empty host, so this host shows
    // that it was completed to a full address.
    QCOMPARE(recorder.opened[0].host(), QString("www.example.org"));
    QCOMPARE(recorder.opened[0].path(), QString("/mp3/"));
  }

  // The context menu holds "Copy", which puts the caption on the clipboard (for the mail link
  // the bare address).
  void CopyPutsTheCaptionOnTheClipboard() {
    Show();
    UrlLabel* mail = Link("mailLink");
    QCOMPARE(mail->CopyMenu()->actions().size(), 1);
    QCOMPARE(mail->CopyAction()->text(), QString("Copy"));
    QMenu* shownMenu = nullptr;
    // Armed before the event is sent, because sendEvent() returns only when the handler is done.
    // The timer therefore has to fire while the menu is open; if no menu is up, shownMenu stays
    // null and the comparison below fails.
    QTimer::singleShot(50, [&] {
      shownMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (shownMenu != nullptr) shownMenu->actions().first()->trigger();
      if (shownMenu != nullptr) shownMenu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                                mail->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(mail, &menuEvent);
    QCOMPARE(shownMenu, mail->CopyMenu());
    QCOMPARE(QGuiApplication::clipboard()->text(), mail->text());
    QVERIFY(!mail->text().contains("mailto"));
  }

  // Covers both ways to close: the Escape key, then the Close button on a fresh dialog.
  void EscapeCloses() {
    Show();
    QTest::keyClick(about_.get(), Qt::Key_Escape);
    QVERIFY(!about_->isVisible());
    Show();
    about_->findChild<QPushButton*>("closeButton")->click();
    QVERIFY(!about_->isVisible());
  }

  // "&About" makes a new dialog for each showing: the title is the window's caption, and the
  // mail link carries the subject once, also the second time.
  void TheMenuShowsANewDialogEachTime() {
    MainWindow main({});
    main.show();
    QStringList mailUrls;
    QStringList titles;
    std::vector<QWidget*> dialogs;
    // Texts are copied while the dialog is open, as it is gone by the time they are compared;
    // Escape then closes it.
    test::ModalCatcher catcher([&](QWidget* dialog) {
      dialogs.push_back(dialog);
      titles << dialog->findChild<QLabel*>("titleLabel")->text();
      mailUrls << dialog->findChild<UrlLabel*>("mailLink")->Url();
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    for (int i = 0; i < 2; ++i) main.findChild<QAction*>("aboutAction")->trigger();
    QCOMPARE(titles, QStringList({main.windowTitle(), main.windowTitle()}));
    QCOMPARE(mailUrls.size(), 2);
    // A subject added twice would end in "?subject=Quorvel?subject=Quorvel", which does not match
    // from "@example.org" on.
    QVERIFY(mailUrls[0].endsWith("@example.org?subject=Quorvel"));
    QCOMPARE(mailUrls[1], mailUrls[0]);
    // findChildren() searches the whole object tree, so a dialog that was only hidden and still
    // owned by the window would show up here.
    QVERIFY(main.findChildren<AboutDialog*>().isEmpty());
    QVERIFY(main.isVisible());
  }
};

}  // namespace quorvel

// Supplies main(), which creates the application object and runs the private slots in the order
// declared. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(quorvel::AboutDialogTest)
#include "about_dialog_test.moc"
