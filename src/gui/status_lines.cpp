// SPDX-License-Identifier: MIT
#include "gui/status_lines.h"

#include <QEvent>
#include <algorithm>

#include "gui/elided_label.h"

namespace quorvel {
namespace {

// Between the two texts on one line.
constexpr int kSpacing = 12;

}  // namespace

// Arrange places the labels in this widget's coordinates, so both become its children. The ignored
// horizontal policy lets the layout give any width, whatever the size hint asks for.
StatusLines::StatusLines(ElidedLabel* first, ElidedLabel* second, QWidget* parent)
    : QWidget(parent), first_(first), second_(second) {
  first_->setParent(this);
  second_->setParent(this);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

bool StatusLines::BothShown() const {
  // isHidden tells whether a label itself was hidden; isVisible would also be false for both as
  // long as the window isn't shown.
  return !first_->isHidden() && !second_->isHidden() && !first_->text().isEmpty();
}

int StatusLines::LineHeight() const {
  return std::max(first_->sizeHint().height(), second_->sizeHint().height());
}

QSize StatusLines::sizeHint() const {
  const int first = first_->isHidden() ? 0 : first_->FullWidth();
  const int second = second_->isHidden() ? 0 : second_->FullWidth();
  return {first + (BothShown() ? kSpacing : 0) + second, (stacked_ ? 2 : 1) * LineHeight()};
}

// Any width; the height of the lines the present width takes.
QSize StatusLines::minimumSizeHint() const {
  return {0, (stacked_ ? 2 : 1) * LineHeight()};
}

bool StatusLines::event(QEvent* event) {
  // A label's text or visibility changed.
  if (event->type() == QEvent::LayoutRequest) Relayout();
  return QWidget::event(event);
}

void StatusLines::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void StatusLines::Relayout() {
  // Texts 200 and 150 wide need 200 + 12 + 150 = 362: at that width they share a line, at 361 they
  // stack.
  const bool stacked =
      BothShown() && first_->FullWidth() + kSpacing + second_->FullWidth() > width();
  if (stacked != stacked_) {
    stacked_ = stacked;
    updateGeometry();  // the status bar takes a line more or less
  }
  // Needed even when the stacking stays the same, as the widths may have changed.
  Arrange();
}

void StatusLines::Arrange() {
  const int line = LineHeight();
  if (stacked_) {
    first_->setGeometry(0, 0, width(), line);
    second_->setGeometry(0, line, width(), line);
    return;
  }
  // Centred, because the height may exceed one line, as it does just after the texts stop being
  // stacked.
  const int top = (height() - line) / 2;
  const int firstWidth = first_->isHidden() ? 0 : std::min(first_->FullWidth(), width());
  first_->setGeometry(0, top, firstWidth, line);
  const int secondLeft = firstWidth > 0 ? firstWidth + kSpacing : 0;
  // With the second text hidden, the first can fill a width of 100; secondLeft is then 112, and
  // the clamp gives 0 instead of -12.
  second_->setGeometry(secondLeft, top, std::max(width() - secondLeft, 0), line);
}

}  // namespace quorvel
