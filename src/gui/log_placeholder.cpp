// SPDX-License-Identifier: MIT
#include "gui/log_placeholder.h"

#include <QEvent>
#include <QLabel>
#include <QTreeWidget>

#include "gui/contrast.h"

namespace quorvel {
namespace {

// Keeps a label centred over the tree's viewport while the tree has no top-level items. Model
// signals and filtered events lead to Update, which works out visibility, geometry and colour
// afresh from the tree, so extra calls do no harm. The tree owns this object and its viewport owns
// the label.
constexpr int kMarginInLetters = 3;

}  // namespace

LogPlaceholder::LogPlaceholder(QTreeWidget* tree, const QString& text)
    : QObject(tree), tree_(tree), label_(new QLabel(text, tree->viewport())) {
  label_->setObjectName(QStringLiteral("logPlaceholder"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  // Lets clicks pass through the label to the view beneath.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Two filters are needed: resizes are watched on the viewport, palette and style changes on the
  // tree itself.
  tree_->viewport()->installEventFilter(this);
  tree_->installEventFilter(this);
  const QAbstractItemModel* model = tree_->model();
  connect(model, &QAbstractItemModel::rowsInserted, this, &LogPlaceholder::Update);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &LogPlaceholder::Update);
  connect(model, &QAbstractItemModel::modelReset, this, &LogPlaceholder::Update);
  Update();
}

bool LogPlaceholder::IsShown() const {
  // Asks isHidden rather than isVisible, so the answer holds even before the window is shown.
  return label_ != nullptr && !label_->isHidden();
}

QString LogPlaceholder::Text() const {
  return label_ != nullptr ? label_->text() : QString();
}

bool LogPlaceholder::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == tree_->viewport() && type == QEvent::Resize) ||
      (watched == tree_ && (type == QEvent::PaletteChange || type == QEvent::StyleChange))) {
    Update();
  }
  return QObject::eventFilter(watched, event);
}

// A muted colour, but one that still reads on the log's background.
void LogPlaceholder::Update() {
  if (label_ == nullptr) return;
  label_->setHidden(tree_->topLevelItemCount() > 0);
  if (label_->isHidden()) return;
  // Scales with the font: an average letter of 7 pixels gives 21 on each side, leaving 258 of a
  // 300 pixel viewport.
  const int margin = label_->fontMetrics().averageCharWidth() * kMarginInLetters;
  label_->setGeometry(tree_->viewport()->rect().adjusted(margin, 0, -margin, 0));
  QPalette colors = label_->palette();
  const QColor base = tree_->palette().color(QPalette::Base);
  colors.setColor(QPalette::WindowText,
                  Readable(tree_->palette().color(QPalette::PlaceholderText), base));
  // Set on the label, not the tree, so it does not trigger the tree's palette filter again.
  label_->setPalette(colors);
}

}  // namespace quorvel
