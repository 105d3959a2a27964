// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "gui/job_view.h"
#include "job/undo_restore.h"

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

// Item data roles of a log entry (the pictures of the ends use Qt::UserRole + 1).
inline constexpr int kOutcomeRole = Qt::UserRole + 8;
inline constexpr int kPathRole = Qt::UserRole + 9;
// The entry's first title: the file's name, which a long title loses characters of first.
inline constexpr int kNameRole = Qt::UserRole + 10;

// The entries of the given rows (a detail or picture row stands for its entry), each once, in the
// order of the log.
std::vector<QTreeWidgetItem*> EntriesOfRows(const QList<QTreeWidgetItem*>& rows);
// Every entry of the log, in order.
QList<QTreeWidgetItem*> AllEntries(const QTreeWidget& tree);

// The processing log on the window's tree: one top-level entry per file with its detail lines
// as children, an icon per outcome, the full path as tooltip. Its column is as wide as the view:
// a title too long for it keeps its outcome and loses the middle of its name. It follows the entry
// in progress unless the user has scrolled away, and offers copy, save as text and clear in its
// context menu.
class ProcessingLog : public QObject {
  Q_OBJECT

 public:
  // Asks where to save the log; an empty answer cancels.
  using SavePathChooser = std::function<QString(QWidget* parent)>;

  explicit ProcessingLog(QTreeWidget* tree);

  // A new entry after all others; it becomes the current one. `path` is its tooltip.
  QTreeWidgetItem* AddEntry(const QString& title, const QString& path);
  void AddDetail(const QString& text);
  void SetTitle(const QString& title);
  void SetOutcome(FileOutcome outcome);
  // The current entry is an undo's, which came to `outcome`.
  void SetUndoOutcome(RestoreOutcome outcome);
  QTreeWidgetItem* CurrentEntry() const { return current_; }

  // Brings the entry in progress into view unless the user has scrolled away from the end.
  void Follow();
  // Clearing is offered only while no job writes to the log.
  void SetClearAllowed(bool allowed);
  void Clear();

  // The entries as text: each title on a line, its details indented by two blanks. The
  // selected entries, or all when none is selected.
  QString Text() const;
  void CopyToClipboard() const;
  void SaveAsText();
  void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }

  QMenu* ContextMenu() const { return menu_; }

 signals:
  // The log was cleared: its entries are gone.
  void Cleared();

 private:
  void ShowContextMenu(const QPoint& position);
  void UserScrolled();
  const QIcon& IconOfOutcome(FileOutcome outcome);
  enum class Tone { kPlain, kQuiet, kAlarm };
  void ShowLook(const QIcon& icon, Tone tone);

  QTreeWidget* tree_;
  QTreeWidgetItem* current_ = nullptr;
  bool following_ = true;
  // By outcome, each made when first shown.
  std::array<std::optional<QIcon>, std::size(kFileOutcomes)> icons_;
  std::optional<QIcon> undoneIcon_;
  QMenu* menu_;
  QAction* copyAction_;
  QAction* saveAction_;
  QAction* clearAction_;
  SavePathChooser chooseSavePath_;
};

}  // namespace quorvel
