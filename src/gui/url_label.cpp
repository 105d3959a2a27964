// SPDX-License-Identifier: MIT
#include "gui/url_label.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>

#include "gui/contrast.h"

namespace quorvel {
namespace {

// Blanks and control characters at either end don't count.
bool IsBlank(const QString& text) {
  for (const QChar c : text) {
    if (c > QChar(' ')) return false;
  }
  return true;
}

// The target as an address. A caption such as "www.example.org/mp3/" has no scheme; it is
// completed the way a browser's address bar would.
QUrl TargetUrl(const QString& target) {
  QUrl url(target, QUrl::TolerantMode);
  if (url.scheme().isEmpty()) url = QUrl::fromUserInput(target);
  return url;
}

}  // namespace

UrlLabel::UrlLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  ShowLinkColor();
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  copyMenu_ = new QMenu(this);
  copyMenu_->setObjectName(QStringLiteral("copyMenu"));
  copyAction_ = copyMenu_->addAction(QStringLiteral("Copy"));
  copyAction_->setObjectName(QStringLiteral("copyAction"));
  connect(copyAction_, &QAction::triggered, this, &UrlLabel::CopyCaption);
}

QColor UrlLabel::FontColor() const {
  return palette().color(QPalette::WindowText);
}

void UrlLabel::SetFontColor(const QColor& color) {
  settingColor_ = true;
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, color);
  setPalette(colors);
  settingColor_ = false;
}

QColor UrlLabel::Background() const {
  return palette().color(QPalette::Window);
}

// Blue, as links always were, where blue reads on the background; on a dark one the palette's
// own link colour, made light enough to read.
void UrlLabel::ShowLinkColor() {
  const QColor blue(0, 0, 255);
  const QColor background = Background();
  SetFontColor(ContrastRatio(blue, background) >= kReadableContrast
                   ? blue
                   : Readable(palette().color(QPalette::Link), background));
}

void UrlLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && !settingColor_ && !pressed_) ShowLinkColor();
}

QString UrlLabel::Target() const {
  const QString target = IsBlank(url_) ? text() : url_;
  return IsBlank(target) ? QString() : target;
}

void UrlLabel::OpenTarget() {
  emit clicked();
  const QString target = Target();
  if (!target.isEmpty()) QDesktopServices::openUrl(TargetUrl(target));  // its answer is not used
}

void UrlLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    savedColor_ = FontColor();
    SetFontColor(Readable(activeColor_, Background()));
    pressed_ = true;
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void UrlLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pressed_) {
    pressed_ = false;
    SetFontColor(savedColor_);
    event->accept();
    if (rect().contains(event->position().toPoint())) OpenTarget();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void UrlLabel::contextMenuEvent(QContextMenuEvent* event) {
  copyMenu_->exec(event->globalPos());
  event->accept();
}

void UrlLabel::CopyCaption() {
  QGuiApplication::clipboard()->setText(text());
}

}  // namespace quorvel
