// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace quorvel {

// Carries what the job reports on its own thread to the window's thread. Events are kept in
// order and run on the window's thread in batches, at most once per frame however fast they
// come; the progress bar's state is coalesced to its latest value. A batch runs for about half
// a frame at most: what is left waits for the next frame, so that the window keeps answering
// while a backlog drains.
class JobEvents : public QObject {
  Q_OBJECT

 public:
  // `showProgress` gets the latest maximum and position; it runs on the window's thread.
  explicit JobEvents(std::function<void(int maximum, int position)> showProgress,
                     QObject* parent = nullptr);

  // From any thread.
  void Post(std::function<void()> event);
  void SetProgress(int maximum, int position);

  // On the window's thread: runs what is waiting, now, for up to the frame's budget.
  void Deliver();
  // Runs on the window's thread after each delivery.
  void SetDelivered(std::function<void()> delivered) { delivered_ = std::move(delivered); }

 private:
  void ScheduleLocked();
  void StartTimer();

  static constexpr int kFrameMilliseconds = 16;
  static constexpr int kBudgetMilliseconds = 8;

  std::function<void(int, int)> showProgress_;
  std::function<void()> delivered_;
  std::mutex mutex_;
  std::vector<std::function<void()>> waiting_;
  std::deque<std::function<void()>> taken_;  // window's thread only: left over by the budget
  bool scheduled_ = false;
  bool progressChanged_ = false;
  int maximum_ = 0;
  int position_ = 0;
  QTimer timer_;
  QElapsedTimer sinceDelivery_;
};

}  // namespace quorvel
