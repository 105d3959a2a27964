// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class QTreeWidget;

namespace quorvel {

// The hint an empty log shows in its middle: drawn over the view, never an entry of the log, and
// gone as soon as the log has an entry.
class LogPlaceholder : public QObject {
  Q_OBJECT

 public:
  LogPlaceholder(QTreeWidget* tree, const QString& text);

  bool IsShown() const;
  QString Text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Update();

  QTreeWidget* tree_;
  QPointer<QLabel> label_;  // goes with the view, which may be on its way out
};

}  // namespace quorvel
