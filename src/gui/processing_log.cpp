// SPDX-License-Identifier: MIT
#include "gui/processing_log.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "gui/contrast.h"
#include "gui/error_box.h"

namespace quorvel {
namespace {

// Builds the log in a tree widget, one top-level item for each entry with its details as children.
// AddEntry makes an entry current; details, title and outcome then go to that one until the next
// AddEntry or Clear. Follow scrolls to it unless the user has scrolled away from the end. Copying
// and saving share Text, which takes the selected entries or, without a selection, the whole log.
QString ChooseSavePath(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, QStringLiteral("Save the log"),
                                      QStringLiteral("quorvel-log.txt"),
                                      QStringLiteral("Text file (*.txt);;Any file (*)"));
}

QStyle::StandardPixmap IconOf(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kCleaned:
      return QStyle::SP_DialogApplyButton;
    case FileOutcome::kNothingToDo:
      return QStyle::SP_MessageBoxInformation;
    case FileOutcome::kRefused:
      return QStyle::SP_MessageBoxWarning;
    case FileOutcome::kFailed:
      return QStyle::SP_MessageBoxCritical;
    case FileOutcome::kPreviewed:
      return QStyle::SP_FileDialogContentsView;
    case FileOutcome::kRecovered:
      return QStyle::SP_BrowserReload;
    case FileOutcome::kNotRecovered:
      return QStyle::SP_MessageBoxWarning;
  }
  // Reached only by a value that is none of the enumerators. Leaving out a default case lets the
  // compiler warn when a new outcome has no icon.
  return QStyle::SP_CustomBase;
}

void AppendEntryText(const QTreeWidgetItem* entry, QString& text) {
  text += entry->text(0) + QLatin1Char('\n');
  for (int i = 0; i < entry->childCount(); ++i) {
    const QString detail = entry->child(i)->text(0);
    // Details are indented by two spaces, and a child row without text adds no line.
    if (!detail.isEmpty()) text += QStringLiteral("  ") + detail + QLatin1Char('\n');
  }
}

QTreeWidgetItem* EntryOf(QTreeWidgetItem* row) {
  while (row != nullptr && row->parent() != nullptr) row = row->parent();
  // A top-level row is its own entry; a detail at any depth climbs to the item without a parent.
  return row;
}

}  // namespace

std::vector<QTreeWidgetItem*> EntriesOfRows(const QList<QTreeWidgetItem*>& rows) {
  std::vector<QTreeWidgetItem*> entries;
  for (QTreeWidgetItem* row : rows) {
    QTreeWidgetItem* entry = EntryOf(row);
    // An entry selected together with two of its details comes out once.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  }
  // The rows may come in any order, so entries that are in a tree are sorted by their place in it.
  if (!entries.empty() && entries.front()->treeWidget() != nullptr) {
    const QTreeWidget* tree = entries.front()->treeWidget();
    std::sort(entries.begin(), entries.end(), [tree](QTreeWidgetItem* a, QTreeWidgetItem* b) {
      return tree->indexOfTopLevelItem(a) < tree->indexOfTopLevelItem(b);
    });
  }
  return entries;
}

QList<QTreeWidgetItem*> AllEntries(const QTreeWidget& tree) {
  QList<QTreeWidgetItem*> entries;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) entries << tree.topLevelItem(i);
  return entries;
}

// The tree is the parent of both this object and the menu, so they are deleted along with it.
ProcessingLog::ProcessingLog(QTreeWidget* tree)
    : QObject(tree), tree_(tree), menu_(new QMenu(tree)), chooseSavePath_(ChooseSavePath) {
  menu_->setObjectName(QStringLiteral("logMenu"));
  copyAction_ = menu_->addAction(QStringLiteral("&Copy"), this, &ProcessingLog::CopyToClipboard);
  copyAction_->setObjectName(QStringLiteral("copyLogAction"));
  copyAction_->setShortcut(QKeySequence::Copy);
  // With this context the copy key works only while the tree has the focus, and the action must
  // belong to the tree itself, hence the addAction below.
  copyAction_->setShortcutContext(Qt::WidgetShortcut);
  tree_->addAction(copyAction_);
  saveAction_ =
      menu_->addAction(QStringLiteral("Save as &text..."), this, &ProcessingLog::SaveAsText);
  saveAction_->setObjectName(QStringLiteral("saveLogAction"));
  clearAction_ = menu_->addAction(QStringLiteral("C&lear"), this, &ProcessingLog::Clear);
  clearAction_->setObjectName(QStringLiteral("clearLogAction"));
  // The column fills the view and nothing measures the rows: a long title is elided instead
  // of scrolled to, and a picture takes the width that can be seen.
  tree_->header()->setStretchLastSection(true);
  tree_->setTextElideMode(Qt::ElideMiddle);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QWidget::customContextMenuRequested, this, &ProcessingLog::ShowContextMenu);
  // This signal reports the user's scrolling actions, not a value set by code, so Follow's own
  // scrolling doesn't change following_.
  connect(tree_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          &ProcessingLog::UserScrolled);
}

// Each outcome's icon is made when an entry first shows it: the style draws or looks up every
// one, and the window's start-up need not wait for those no entry has.
const QIcon& ProcessingLog::IconOfOutcome(FileOutcome outcome) {
  std::optional<QIcon>& icon = icons_[static_cast<size_t>(outcome)];
  if (!icon) icon = tree_->style()->standardIcon(IconOf(outcome));
  return *icon;
}

QTreeWidgetItem* ProcessingLog::AddEntry(const QString& title, const QString& path) {
  // The tree owns the new item and appends it at the end; current_ only points to it.
  current_ = new QTreeWidgetItem(tree_, QStringList(title));
  current_->setData(0, kPathRole, path);
  // Keeps the first title, since SetTitle later replaces just the visible text.
  current_->setData(0, kNameRole, title);
  current_->setToolTip(0, path);
  return current_;
}

void ProcessingLog::AddDetail(const QString& text) {
  auto* detail = new QTreeWidgetItem(current_, QStringList(text));
  detail->setToolTip(0, text);
}

// Needs a current entry, unlike SetOutcome, which returns when there is none.
void ProcessingLog::SetTitle(const QString& title) {
  current_->setText(0, title);
}

void ProcessingLog::SetOutcome(FileOutcome outcome) {
  if (current_ == nullptr) return;
  current_->setData(0, kOutcomeRole, static_cast<int>(outcome));
  Tone tone = outcome == FileOutcome::kFailed ? Tone::kAlarm : Tone::kPlain;
  if (outcome == FileOutcome::kNothingToDo || outcome == FileOutcome::kPreviewed) {
    tone = Tone::kQuiet;
  }
  ShowLook(IconOfOutcome(outcome), tone);
}

// An undo's entry looks like a file's: given back with an icon of its own, nothing to undo quiet
// as nothing to do, not given back as a refusal, and stopped by an error as a failure.
void ProcessingLog::SetUndoOutcome(RestoreOutcome outcome) {
  if (current_ == nullptr) return;
  switch (outcome) {
    case RestoreOutcome::kRestored:
    case RestoreOutcome::kRecovered:
      // Made at the first undo and kept, like the icons of the other outcomes.
      if (!undoneIcon_) undoneIcon_ = tree_->style()->standardIcon(QStyle::SP_ArrowBack);
      return ShowLook(*undoneIcon_, Tone::kPlain);
    case RestoreOutcome::kUnchanged:
      return ShowLook(IconOfOutcome(FileOutcome::kNothingToDo), Tone::kQuiet);
    case RestoreOutcome::kNothingKept:
    case RestoreOutcome::kRefused:
    case RestoreOutcome::kBusy:
      return ShowLook(IconOfOutcome(FileOutcome::kRefused), Tone::kPlain);
    case RestoreOutcome::kFailed:
      return ShowLook(IconOfOutcome(FileOutcome::kFailed), Tone::kAlarm);
  }
}

// Quiet entries (nothing to do, a preview) take the palette's placeholder colour, made dark or
// light enough to read on the log's background; a failure's title is bold.
void ProcessingLog::ShowLook(const QIcon& icon, Tone tone) {
  // Icon, colour and font are all set each time, so nothing of an earlier look remains: an entry
  // that was bold as a failure becomes regular again with another outcome.
  current_->setIcon(0, icon);
  const bool quiet = tone == Tone::kQuiet;
  const QPalette& colors = tree_->palette();
  current_->setForeground(
      0, quiet ? Readable(colors.color(QPalette::PlaceholderText), colors.color(QPalette::Base))
               : colors.color(QPalette::Text));
  QFont font = tree_->font();
  font.setBold(tone == Tone::kAlarm);
  current_->setFont(0, font);
}

// The user's own scrolling decides: back at the end, the log follows again.
void ProcessingLog::UserScrolled() {
  const QScrollBar* bar = tree_->verticalScrollBar();
  // The signal arrives before the bar's value is updated, when sliderPosition already holds the
  // target. With a maximum of 500, moving to 480 stops the following and moving to 500 resumes it.
  following_ = bar->sliderPosition() >= bar->maximum();
}

void ProcessingLog::Follow() {
  if (following_ && current_ != nullptr) tree_->scrollToItem(current_);
}

void ProcessingLog::SetClearAllowed(bool allowed) {
  clearAction_->setEnabled(allowed);
}

void ProcessingLog::Clear() {
  // The menu action's enabled state doubles as the permission, so a direct call obeys
  // SetClearAllowed too.
  if (!clearAction_->isEnabled()) return;
  tree_->clear();
  // Clearing the tree has deleted the item this pointed to. It is reset before the signal, whose
  // receivers must likewise drop any entries they hold.
  current_ = nullptr;
  following_ = true;
  emit Cleared();
}

QString ProcessingLog::Text() const {
  std::vector<QTreeWidgetItem*> entries = EntriesOfRows(tree_->selectedItems());
  // Selecting a single detail is enough to narrow the text to its entry, which is then written
  // whole.
  if (entries.empty()) {
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) entries.push_back(tree_->topLevelItem(i));
  }
  QString text;
  for (const QTreeWidgetItem* entry : entries) AppendEntryText(entry, text);
  return text;
}

void ProcessingLog::CopyToClipboard() const {
  QApplication::clipboard()->setText(Text());
}

void ProcessingLog::SaveAsText() {
  const QString path = chooseSavePath_(tree_->window());
  // An empty path means that the dialog was cancelled.
  if (path.isEmpty()) return;
  QSaveFile file(path);
  const QByteArray bytes = Text().toLocal8Bit();
  // QSaveFile puts the data in place only on commit, so a failed open or a short write leaves an
  // existing file as it was. The length is compared in encoded bytes, not characters.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    ShowErrorBox(tree_->window(), QStringLiteral("Unable to write to ") + path);
  }
}

void ProcessingLog::ShowContextMenu(const QPoint& position) {
  copyAction_->setEnabled(tree_->topLevelItemCount() > 0);
  saveAction_->setEnabled(tree_->topLevelItemCount() > 0);
  // The position is relative to the viewport, not the whole tree. popup returns at once, so the
  // log can go on filling while the menu is open.
  menu_->popup(tree_->viewport()->mapToGlobal(position));
}

}  // namespace quorvel
