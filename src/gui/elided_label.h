// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace quorvel {

// A one-line label that shows as much of its text as its width holds, ending in "…" where it cuts,
// never a character cut in half; text() and the tooltip keep the whole text. It asks for the
// width of its whole text and takes any width it is given.
class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  // What the label shows at its width: the text, or its start and "…".
  QString Shown() const;
  // The width its whole text takes.
  int FullWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
