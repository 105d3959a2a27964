// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QAction;
class QMenu;

namespace quorvel {

// A label that looks and acts like a web link: blue and underlined, a hand cursor, opens its URL
// (or, when the URL is blank, its caption) with the desktop's default handler when clicked, turns
// the active colour while the left button is held on it, and offers "Copy" for its caption in its
// context menu.
// A plain QLabel with a rich-text link falls short here: it has no pressed colour, and its
// context menu copies the link's address (the mailto: form with its subject), not the caption.
class UrlLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString url READ Url WRITE SetUrl)
  Q_PROPERTY(QColor activeColor READ ActiveColor WRITE SetActiveColor)

 public:
  explicit UrlLabel(QWidget* parent = nullptr);

  QString Url() const { return url_; }
  void SetUrl(const QString& url) { url_ = url; }
  QColor ActiveColor() const { return activeColor_; }
  void SetActiveColor(const QColor& color) { activeColor_ = color; }
  QColor FontColor() const;

  QMenu* CopyMenu() const { return copyMenu_; }
  QAction* CopyAction() const { return copyAction_; }

  // What a click opens: the URL, or the caption when the URL is blank; empty when both are.
  QString Target() const;

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void OpenTarget();
  void CopyCaption();
  void SetFontColor(const QColor& color);
  void ShowLinkColor();
  QColor Background() const;

  QString url_;
  QColor activeColor_{128, 0, 128};
  QColor savedColor_;
  bool pressed_ = false;
  bool settingColor_ = false;
  QMenu* copyMenu_;
  QAction* copyAction_;
};

}  // namespace quorvel
