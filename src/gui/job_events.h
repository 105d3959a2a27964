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

class JobView;

// Carries what the job reports on its own thread to the window's thread. Events are kept in
// order and run on the window's thread in batches, at most once per frame however fast they
// come; the progress bar's state is coalesced to its latest value. A batch runs for about half
// a frame at most: what is left waits for the next frame, so that the window keeps answering
// while a backlog drains. An event that ends a request is delivered without waiting for the
// frame: nothing else follows it to be gathered.
//
// Held events wait until Open: a job may begin before the window that shows it exists (and
// before the toolkit does); its events are kept, in order, until the window takes them.
class JobEvents : public QObject {
  Q_OBJECT

 public:
  enum class Timing { kNextFrame, kAtOnce };
  enum class Start { kOpen, kHeld };

  // `showProgress` gets the latest maximum and position; it runs on the window's thread.
  explicit JobEvents(std::function<void(int maximum, int position)> showProgress,
                     QObject* parent = nullptr, Start start = Start::kOpen);

  // From any thread.
  void Post(std::function<void()> event, Timing timing = Timing::kNextFrame);
  void SetProgress(int maximum, int position);

  // On the window's thread: runs what is waiting, now, for up to the frame's budget.
  void Deliver();
  // Runs on the window's thread after each delivery.
  void SetDelivered(std::function<void()> delivered) { delivered_ = std::move(delivered); }
  void SetShowProgress(std::function<void(int, int)> showProgress) {
    showProgress_ = std::move(showProgress);
  }
  // The view the job's events are for; set on the window's thread before any is delivered.
  void SetView(JobView& view) { view_ = &view; }
  JobView& View() const { return *view_; }
  // On the window's thread: held events go out from now on, beginning with those kept.
  void Open();
  // On the thread that made it, with the job over: runs every event kept, without a budget.
  void DeliverAll();

 private:
  void ScheduleLocked(Timing timing);
  void TakeWaitingLocked();
  void StartTimer();

  static constexpr int kFrameMilliseconds = 16;
  static constexpr int kBudgetMilliseconds = 8;

  std::function<void(int, int)> showProgress_;
  std::function<void()> delivered_;
  std::mutex mutex_;
  std::vector<std::function<void()>> waiting_;
  std::deque<std::function<void()>> taken_;  // window's thread only: left over by the budget
  bool scheduled_ = false;
  bool held_ = false;
  bool atOnce_ = false;  // the next delivery is not to wait for the frame
  JobView* view_ = nullptr;
  bool progressChanged_ = false;
  int maximum_ = 0;
  int position_ = 0;
  QTimer timer_;
  QElapsedTimer sinceDelivery_;
};

}  // namespace quorvel
