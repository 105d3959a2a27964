// SPDX-License-Identifier: MIT
// The main window: log, progress bar, "&Start", drops, the job queue, closing, keys and size.

#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "gui/app_identity.h"
#include "gui_test_support.h"
#include "job/report_text.h"
#include "settings/trim_settings.h"
#include "support/temp_dir.h"

namespace quorvel {
namespace {

using test::EntryText;
using test::EntryTitles;
using test::FileUrls;
using test::SendDrop;
using test::WriteSong;

}  // namespace

class MainWindowTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private:
  QProgressBar* Bar() const { return main_->findChild<QProgressBar*>("progressBar"); }
  QAction* Menu(const char* name) const { return Action(name); }
  std::string Song(const std::string& name) const { return WriteSong(dir_->File(name)); }
  bool Idle() const { return !main_->JobRunning(); }
  // "&Start" on these files, the job held at the first of them.
  void StartHeldAtFirst(const std::vector<std::string>& paths, test::JobGate& gate) {
    SetChosenFiles(paths);
    main_->SetJobGate(gate.Function());
    Menu("startAction")->trigger();
    QVERIFY(gate.WaitReached());
  }

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  void HasItsCaptionMenuAndParts() {
    QCOMPARE(main_->windowTitle(), QString("Quorvel ZOZ - v1.01 Kd 1999"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Quorvel ZOZ"));
    QStringList menu;
    for (QAction* action : main_->findChild<QMenuBar*>("menuBar")->actions()) {
      menu << action->text();
      QCOMPARE(action->menu() != nullptr, action->text() == "&Preview");  // the only submenu
    }
    QCOMPARE(menu, QStringList({"&Start", "&Preview", "S&top", "&Undo last run", "&Options",
                                "&About", "E&xit!"}));
    QVERIFY(!Menu("stopAction")->isEnabled());
    QCOMPARE(Bar()->minimum(), 0);
    QCOMPARE(Bar()->maximum(), 100);
    QCOMPARE(Bar()->value(), 0);
    QVERIFY(Bar()->height() <= 10);
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QVERIFY(Tree()->focusPolicy() & Qt::TabFocus);
    QCOMPARE(Tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(main_->acceptDrops());
    QVERIFY(main_->windowFlags() & Qt::WindowMaximizeButtonHint);
  }

  // New entries go after all others, collapsed and unselected; details go under the current
  // entry as its report brings them, and its title ends as the report ended. The echo writes each
  // entry when it is complete.
  void LogOperations() {
    FileReport one = test::BegunReport("dir/one.wav");
    main_->EntryStarted(one);
    TrimPlan cut;
    cut.frames = 441000;
    cut.startCut = 2000;
    cut.endPos = cut.frames;
    cut.nothingChanged = false;
    one.plan = cut;
    main_->EntryReported(one);
    QCOMPARE(EntryTitles(Tree()), QStringList({"one.wav"}));
    main_->FileFinished(test::FinishedReport(one, FileOutcome::kCleaned));
    main_->EntryComplete();
    // Refused, then an I/O error when it was closed: both end the title.
    FileReport two = test::BegunReport("two.wav");
    main_->EntryStarted(two);
    two = test::FinishedReport(two, FileOutcome::kFailed);
    two.refusal = RefusalCode::kBadHeader;
    two.detail.code = DetailCode::kNotRiff;
    two.errorCode = 101;
    two.errorText = "Disk full";
    main_->FileFinished(two);
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"one.wav - Done.",
                          "two.wav - Bad header - probably not a WAV file! - Disk full"}));
    const std::string oneText =
        "one.wav - Done.\n  0.05s (2000 samples) has been removed from the beginning.\n";
    const LogEntryText twoText = EntryTextOf(two);
    QCOMPARE(twoText.details.size(), size_t{1});
    QCOMPARE(EntryText(Tree()->topLevelItem(1)),
             twoText.title + "\n  " + twoText.details[0] + "\n");
    for (int i = 0; i < 2; ++i) QVERIFY(!Tree()->topLevelItem(i)->isExpanded());
    QVERIFY(Tree()->selectedItems().isEmpty());
    QCOMPARE(test::StreamText(window_->Echo()), oneText);
    main_->EntryComplete();
    QCOMPARE(test::StreamText(window_->Echo()),
             oneText + twoText.title + "\n  " + twoText.details[0] + "\n");
  }

  void StartCancelledDoesNothing() {
    int shown = 0;
    main_->SetFileChooser([&](QWidget* parent, const QString&) {
      ++shown;
      [&] { QCOMPARE(parent, main_); }();
      return QStringList();
    });
    main_->SetProgressMax(50);
    main_->SetProgressPos(7);
    Menu("startAction")->trigger();
    QCOMPARE(shown, 1);
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QCOMPARE(Bar()->maximum(), 50);
    QCOMPARE(Bar()->value(), 7);
  }

  // Three files: three entries in the order chosen, each made when its file is taken; the bar
  // ends at 0. The echo shows each entry as soon as its file is done.
  void StartProcessesTheChosenFilesInOrder() {
    const QStringList chosen = {QString::fromStdString(Song("c.wav")),
                                QString::fromStdString(Song("a.wav")),
                                QString::fromStdString(Song("b.wav"))};
    main_->SetFileChooser([&](QWidget*, const QString&) { return chosen; });
    test::JobGate atSecond("a.wav");
    main_->SetJobGate(atSecond.Function());
    Menu("startAction")->trigger();
    QVERIFY(atSecond.WaitReached());
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2; }));
    QCOMPARE(EntryTitles(Tree()), QStringList({"c.wav - Done.", "a.wav"}));
    atSecond.Release();
    QVERIFY(WaitIdle());
    QCOMPARE(EntryTitles(Tree()), QStringList({"c.wav - Done.", "a.wav - Done.", "b.wav - Done."}));
    QCOMPARE(EntryText(Tree()->topLevelItem(1)), test::SongEntryText("a.wav"));
    QCOMPARE(Bar()->value(), 0);
    QCOMPARE(
        test::StreamText(window_->Echo()),
        test::SongEntryText("c.wav") + test::SongEntryText("a.wav") + test::SongEntryText("b.wav"));
    QCOMPARE(std::filesystem::file_size(dir_->File("a.wav")), uintmax_t{44 + 4 * 201000});
  }

  // A modal dialog does not pause the job: while About is open, every file is processed, and the
  // log and the bar follow.
  void TheJobGoesOnWhileAModalDialogIsOpen() {
    QStringList chosen;
    for (const char* name : {"s0.wav", "s1.wav", "s2.wav", "s3.wav", "s4.wav"}) {
      chosen << QString::fromStdString(Song(name));
    }
    main_->SetFileChooser([&](QWidget*, const QString&) { return chosen; });
    test::JobGate atFirst("s0.wav");
    main_->SetJobGate(atFirst.Function());
    Menu("startAction")->trigger();
    QVERIFY(atFirst.WaitReached());

    int barMaximumWhileOpen = 0;
    bool doneWhileOpen = false;
    QStringList titlesWhileOpen;
    test::ModalCatcher about([&](QWidget* dialog) {
      if (!dialog->inherits("quorvel::AboutDialog")) return;
      atFirst.Release();
      doneWhileOpen = test::WaitFor([&] { return Idle(); });
      titlesWhileOpen = EntryTitles(Tree());
      barMaximumWhileOpen = Bar()->maximum();
      static_cast<QDialog*>(dialog)->reject();
    });
    Menu("aboutAction")->trigger();  // returns when the dialog is closed
    QVERIFY(doneWhileOpen);
    QCOMPARE(titlesWhileOpen, QStringList({"s0.wav - Done.", "s1.wav - Done.", "s2.wav - Done.",
                                           "s3.wav - Done.", "s4.wav - Done."}));
    QCOMPARE(barMaximumWhileOpen, 64);  // the silence search has set it
  }

  // An I/O error ends the loop at that file and shows its text with the file's path; the log
  // names the file left alone. The program goes on.
  void StartShowsAnIoErrorAndEndsTheLoop() {
    std::filesystem::create_directory(dir_->File("folder.wav"));
    const std::string last = Song("last.wav");
    QStringList chosen = {QString::fromStdString(Song("first.wav")),
                          QString::fromStdString(dir_->File("folder.wav")),
                          QString::fromStdString(last)};
    main_->SetFileChooser([&](QWidget*, const QString&) { return chosen; });
    std::vector<test::ModalCatcher::Box>& boxes = window_->Boxes();
    Menu("startAction")->trigger();
    QVERIFY(test::WaitFor([&] { return !boxes.empty() && Idle(); }));
    QCOMPARE(boxes.size(), size_t{1});
    QCOMPARE(boxes[0].title, QString("Quorvel ZOZ"));
    QCOMPARE(boxes[0].text,
             QString::fromStdString(dir_->File("folder.wav")) + ": File access denied");
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    boxes.clear();
    QCOMPARE(EntryTitles(Tree()).mid(0, 2),
             QStringList({"first.wav - Done.", "folder.wav - File access denied"}));
    QCOMPARE(EntryText(Tree()->topLevelItem(2)),
             "Stopped by the error - 1 file was not processed.\n  " + last + "\n");
    QCOMPARE(std::filesystem::file_size(last), uintmax_t{44 + 4 * 201500});
    QVERIFY(main_->isVisible());
    QVERIFY(Idle());

    chosen = {QString::fromStdString(last)};
    Menu("startAction")->trigger();
    QVERIFY(WaitIdle());
    QCOMPARE(Tree()->topLevelItem(3)->text(0), QString("last.wav - Done."));
  }

  // Local files in the order of the drop (a long path and a name with a blank and an accent
  // included); other addresses are ignored; a read-only file is refused and the next one goes
  // on. The bar stays where the last job left it.
  void DropProcessesLocalFilesInOrder() {
    std::string deep = dir_->Path();
    for (int i = 0; i < 6; ++i) deep += "/" + std::string(50, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::string longPath = WriteSong(deep + "/long name.wav");
    QVERIFY(longPath.size() > 300);
    const std::string readOnly = Song("read only é.wav");
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    const std::string last = Song("zz.wav");
    QList<QUrl> urls = FileUrls({longPath, readOnly});
    urls.insert(1, QUrl("https://www.example.org/remote.wav"));
    urls << FileUrls({last});

    QVERIFY(SendDrop(main_, urls));
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 3 && Idle(); }));
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"long name.wav - Done.",
                          QString::fromUtf8("read only é.wav - Can't process read-only files!."),
                          "zz.wav - Done."}));
    QCOMPARE(std::filesystem::file_size(longPath), uintmax_t{44 + 4 * 201000});
    QCOMPARE(std::filesystem::file_size(readOnly), uintmax_t{44 + 4 * 201500});
    QCOMPARE(Bar()->maximum(), 64);
    QCOMPARE(Bar()->value(), 0);  // the run is over
  }

  // A dropped folder adds the WAV files directly inside it (any case, in byte order of their
  // names); a folder without any gets an entry that says so. The drop is one unit.
  void DropOfAFolderAddsItsWavFiles() {
    std::filesystem::create_directories(dir_->File("sub/nested"));
    std::filesystem::create_directory(dir_->File("none"));
    WriteSong(dir_->File("sub/b.WAV"));
    WriteSong(dir_->File("sub/a.wav"));
    WriteSong(dir_->File("sub/nested/c.wav"));
    test::WriteFileBytes(dir_->File("sub/notes.txt"), {'x'});
    test::WriteFileBytes(dir_->File("none/notes.txt"), {'x'});
    QVERIFY(SendDrop(main_, FileUrls({dir_->File("sub"), dir_->File("none"), Song("z.wav")})));
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 4 && Idle(); }));
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"a.wav - Done.", "b.WAV - Done.", "none - No WAV files in this folder.",
                          "z.wav - Done."}));
    QCOMPARE(Tree()->topLevelItem(1)->toolTip(0), QString::fromStdString(dir_->File("sub/b.WAV")));
    QCOMPARE(std::filesystem::file_size(dir_->File("sub/nested/c.wav")),
             uintmax_t{44 + 4 * 201500});
  }

  void DropsWithoutLocalFilesOrOnlyMovableAreRefused() {
    QVERIFY(!SendDrop(main_, {QUrl("https://www.example.org/a.wav")}));
    // A drag that could only be moved: the source would remove the file after the drop.
    QVERIFY(!SendDrop(main_, FileUrls({Song("moved.wav")}), Qt::MoveAction));
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QVERIFY(Idle());
  }

  // A drop while a file is being processed waits until the running request is done.
  void DropDuringAJobIsQueued() {
    const std::string first = Song("first.wav");
    const std::string second = Song("second.wav");
    const std::string dropped = Song("dropped.wav");
    test::JobGate atFirst("first.wav");
    StartHeldAtFirst({first, second}, atFirst);
    QVERIFY(main_->JobRunning() && SendDrop(main_, FileUrls({dropped})));
    QVERIFY(test::ProcessQueuedWork());  // the drop is queued behind the running request
    atFirst.Release();
    QVERIFY(WaitIdle());
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"first.wav - Done.", "second.wav - Done.", "dropped.wav - Done."}));
    QCOMPARE(EntryText(Tree()->topLevelItem(2)), test::SongEntryText("dropped.wav"));
    QVERIFY(Idle());
  }

  // "&Start" while a drop is processed: the choice is made at once, the files wait.
  void StartDuringAJobIsQueued() {
    const std::string dropped = Song("dropped.wav");
    const std::string chosen = Song("chosen.wav");
    int entriesWhenChosen = -1;
    main_->SetFileChooser([&](QWidget*, const QString&) {
      entriesWhenChosen = Tree()->topLevelItemCount();
      return QStringList({QString::fromStdString(chosen)});
    });
    test::JobGate atDropped("dropped.wav");
    main_->SetJobGate(atDropped.Function());
    QVERIFY(SendDrop(main_, FileUrls({dropped})));
    QVERIFY(atDropped.WaitReached());
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 1; }));
    Menu("startAction")->trigger();
    atDropped.Release();
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 2 && Idle(); }));
    QCOMPARE(entriesWhenChosen, 1);
    QCOMPARE(EntryTitles(Tree()), QStringList({"dropped.wav - Done.", "chosen.wav - Done."}));
  }

  // Closing during a job: the current file is finished, the rest and the queue are dropped, the
  // log names them, then the window closes.
  void CloseDuringAJobFinishesTheCurrentFile() {
    const std::string first = Song("first.wav");
    const std::string second = Song("second.wav");
    const std::string dropped = Song("dropped.wav");
    test::JobGate atFirst("first.wav");
    StartHeldAtFirst({first, second}, atFirst);
    QVERIFY(SendDrop(main_, FileUrls({dropped})));
    QVERIFY(test::ProcessQueuedWork());  // the drop is queued before the close
    // The job holds at the file's entry; the window knows the file once the entry is shown.
    QVERIFY(test::WaitFor([&] { return Tree()->topLevelItemCount() == 1; }));
    main_->close();
    QVERIFY(main_->isVisible());
    QVERIFY(!main_->findChild<QMenuBar*>("menuBar")->isEnabled());
    QVERIFY(!main_->acceptDrops());
    QCOMPARE(main_->findChild<QLabel*>("statusLabel")->text(),
             QString("Finishing first.wav - the window closes when it is done."));
    atFirst.Release();
    QVERIFY(test::WaitFor([&] { return !main_->isVisible(); }));
    QCOMPARE(EntryTitles(Tree()),
             QStringList({"first.wav - Done.", "Closing - 2 files were not processed."}));
    QCOMPARE(EntryText(Tree()->topLevelItem(1)),
             "Closing - 2 files were not processed.\n  " + second + "\n  " + dropped + "\n");
    QCOMPARE(std::filesystem::file_size(second), uintmax_t{44 + 4 * 201500});
    QCOMPARE(std::filesystem::file_size(dropped), uintmax_t{44 + 4 * 201500});
  }

  void ExitClosesTheWindow() {
    Menu("exitAction")->trigger();
    QVERIFY(!main_->isVisible());
  }

  // A drop that is still on its way when the window closes is not processed any more.
  void DropJustBeforeTheCloseIsDropped() {
    const std::string song = Song("late.wav");
    QVERIFY(SendDrop(main_, FileUrls({song})));
    main_->close();
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(Idle());
    QCOMPARE(Tree()->topLevelItemCount(), 0);
    QCOMPARE(std::filesystem::file_size(song), uintmax_t{44 + 4 * 201500});
  }

  void EscapeInTheWindowCloses() {
    QTest::keyClick(main_, Qt::Key_Escape);
    QVERIFY(!main_->isVisible());
  }

  void EscapeInTheTreeCloses() {
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Escape);
    QVERIFY(!main_->isVisible());
  }

  void OtherKeysLeaveItOpen() {
    QTest::keyClick(main_, Qt::Key_Return);
    QTest::keyClick(Tree(), Qt::Key_Space);
    QVERIFY(main_->isVisible());
  }

  // Freely resizable above a small minimum, never narrower than the menu bar's commands; the log
  // fills the window below the bar.
  void ResizesFreelyAboveItsMinimum() {
    const QWidget* area = main_->centralWidget();
    struct Case {
      QSize asked;
      QSize got;
    };
    const int narrowest = std::max(360, main_->menuBar()->sizeHint().width());
    for (const Case& c : {Case{{200, 100}, {narrowest, 200}}, Case{{1400, 900}, {1400, 900}},
                          Case{{480, 300}, {480, 300}}}) {
      main_->resize(c.asked);
      QVERIFY(test::WaitFor([&] { return main_->size() == c.got; }));
      QVERIFY(test::ProcessQueuedWork());  // the layout follows the new size
      const QRect tree = Tree()->geometry();
      QCOMPARE(tree.right(), area->width() - 1 - 6);
      QCOMPARE(tree.bottom(), area->height() - 1 - 2);
      QVERIFY(tree.top() > Bar()->geometry().bottom());
      // Every command stands in the menu bar, none behind its overflow button.
      const QMenuBar* bar = main_->menuBar();
      for (QAction* action : bar->actions()) {
        const QRect place = bar->actionGeometry(action);
        QVERIFY2(!place.isEmpty() && bar->rect().contains(place), qPrintable(action->text()));
      }
    }
  }

  // Size and place, and the open dialog's last folder, come back at the next start, from the
  // window's state file, not from the settings file.
  void RemembersItsGeometryAndTheLastFolder() {
    std::filesystem::create_directory(dir_->File("songs"));
    const std::string song = WriteSong(dir_->File("songs/a.wav"));
    QStringList foldersAsked;
    const auto chooser = [&](QWidget*, const QString& folder) {
      foldersAsked << folder;
      return QStringList({QString::fromStdString(song)});
    };
    main_->SetFileChooser(chooser);
    Menu("startAction")->trigger();
    QVERIFY(WaitIdle());
    main_->resize(700, 450);
    QVERIFY(test::WaitFor([&] { return main_->size() == QSize(700, 450); }, 2000));
    main_->close();
    QVERIFY(std::filesystem::exists(dir_->File("state/quorvel/window.ini")));
    QVERIFY(!std::filesystem::exists(dir_->File("Quorvel.ini")));

    MainWindow next({}, window_->Echo());  // the next start
    main_ = &next;
    main_->SetFileChooser(chooser);
    main_->show();
    QVERIFY(QTest::qWaitForWindowExposed(main_));
    QCOMPARE(main_->size(), QSize(700, 450));
    Menu("startAction")->trigger();
    QVERIFY(WaitIdle());
    QCOMPARE(foldersAsked, QStringList({QString(), QString::fromStdString(dir_->File("songs"))}));
    main_ = &window_->Window();
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::MainWindowTest)
#include "main_window_test.moc"
