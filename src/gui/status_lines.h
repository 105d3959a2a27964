// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace quorvel {

class ElidedLabel;

// The status bar's two texts: side by side when both fit whole, else the second on a line of its
// own under the first. Either way neither covers the other; a line too short for its text shows
// its start and "…" (the label's tooltip keeps it whole).
class StatusLines : public QWidget {
  Q_OBJECT

 public:
  StatusLines(ElidedLabel* first, ElidedLabel* second, QWidget* parent);

  // Whether the second text has a line of its own.
  bool Stacked() const { return stacked_; }
  // Lays the texts out again after a change of their texts or of which are shown.
  void Relayout();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool BothShown() const;
  int LineHeight() const;
  void Arrange();

  ElidedLabel* first_;
  ElidedLabel* second_;
  bool stacked_ = false;
};

}  // namespace quorvel
