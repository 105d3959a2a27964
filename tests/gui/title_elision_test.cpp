// SPDX-License-Identifier: MIT
// Long titles in the log: the outcome stays in view, the name loses its middle, the full path is
// the tooltip; the column and the pictures take the width the log shows, nothing more.

#include "gui/title_elision.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include "gui/log_item_delegate.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "job/ends_picture.h"

namespace quorvel {
namespace {

// Tests title shortening at two levels: the free function ElidedTitle over a table of titles,
// names and pixel widths, then a real main window whose log tree and delegate must show the
// shortened text. The window test makes the calls of one processed file in order, from start to
// picture, then reads the tooltip, the shown text and the row rectangles back from the tree.
const QString kLongName = QStringLiteral(
    "04 Finale, with a rather long name that runs on and on and on until it ends.wav");

}  // namespace

class TitleElisionTest : public QObject, protected test::WindowFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  // Qt Test runs init and cleanup around each data row as well, so the ElidedTitle rows also set
  // up and tear down a window.
  void init() { QVERIFY(SetUpWindow()); }
  void cleanup() { QCOMPARE(TearDownWindow(), size_t{0}); }

  void ElidedTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kept");  // the end the shown text keeps whole
    // The whole title is the kept end here, so any shortening at all fails the row.
    QTest::newRow("fits") << "a.wav - Done."
                          << "a.wav" << 1000 << "a.wav - Done.";
    QTest::newRow("long name, outcome kept")
        << kLongName + " - Done." << kLongName << 200 << " - Done.";
    QTest::newRow("refusal kept") << kLongName + " - File too small to be processed (1.00s) !"
                                  << kLongName << 380
                                  << " - File too small to be processed (1.00s) !";
    // The title does not begin with the name; an empty kept end leaves only the width and ellipsis
    // checks.
    QTest::newRow("not the name's start") << "Closing - 177 files were not processed."
                                          << "other" << 120 << "";
    QTest::newRow("outcome wider than all") << "a.wav - " + kLongName << "a.wav" << 80 << "";
  }
  void ElidedTitle() {
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QString, kept);
    const QFontMetrics metrics(QApplication::font());
    // Qualified because the slot of the same name hides the free function inside the class.
    const QString shown = quorvel::ElidedTitle(title, name, metrics, width);
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    if (!kept.isEmpty()) QVERIFY2(shown.endsWith(kept), qPrintable(shown));
    if (shown != title) QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Both ends must survive: for the long name, "04 Fin" in front and the outcome behind.
    if (!kept.isEmpty() && shown != title) QVERIFY(shown.startsWith(name.left(6)));
  }

  // In a narrow window the long entry shows its outcome, its tooltip is the path, the log does
  // not scroll sideways, and a picture row is no wider than what can be seen.
  void TheOutcomeStaysInViewAndPicturesFitTheLog() {
    const int narrowest = main_->minimumWidth();  // as wide as the menu bar's commands
    main_->resize(narrowest, 300);
    QVERIFY(test::WaitFor([&] { return main_->width() == narrowest; }, 2000));
    FileReport report = test::BegunReport("/music/" + kLongName.toStdString());
    main_->EntryStarted(report);
    TrimPlan plan;
    plan.frames = 441000;
    plan.startCut = 1000;
    plan.endPos = plan.frames;
    plan.nothingChanged = false;
    plan.ends.frames = 441000;
    plan.ends.start = WindowPicture{0, 88200, 1000, std::vector<EnvelopeColumn>(200)};
    plan.ends.end = WindowPicture{352800, 88200, 80000, std::vector<EnvelopeColumn>(200)};
    report.plan = plan;
    main_->FileFinished(test::FinishedReport(report, FileOutcome::kCleaned));
    QTreeWidgetItem* entry = Tree()->topLevelItem(0);
    entry->setExpanded(true);
    QTest::qWait(20);
    QCOMPARE(entry->toolTip(0), "/music/" + kLongName);

    const auto* delegate = qobject_cast<const LogItemDelegate*>(Tree()->itemDelegate());
    QVERIFY(delegate != nullptr);
    QStyleOptionViewItem option;
    option.initFrom(Tree());
    option.widget = Tree();
    option.features |= QStyleOptionViewItem::HasDecoration;
    const int icon = Tree()->style()->pixelMetric(QStyle::PM_SmallIconSize);
    option.decorationSize = QSize(icon, icon);
    const QModelIndex index = Tree()->model()->index(0, 0);
    option.rect = Tree()->visualRect(index);
    const QString shown = delegate->ShownText(option, index);
    QVERIFY2(shown.endsWith(" - Done."), qPrintable(shown));
    QVERIFY2(shown.startsWith("04 Fin"), qPrintable(shown));
    QVERIFY(option.rect.right() <= Tree()->viewport()->width());

    QVERIFY(!Tree()->horizontalScrollBar()->isVisible());
    const QModelIndex pictureRow = Tree()->model()->index(1, 0, index);
    QVERIFY(pictureRow.data(kEndsPictureRole).isValid());
    QVERIFY(Tree()->visualRect(pictureRow).right() < Tree()->viewport()->width());
  }
};

}  // namespace quorvel

QTEST_MAIN(quorvel::TitleElisionTest)
#include "title_elision_test.moc"
