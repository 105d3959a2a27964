// SPDX-License-Identifier: MIT
#include "gui/job_events.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

// Gathers events from other threads in waiting_ under the mutex and runs them on the window's
// thread from taken_, which needs no lock. Post and SetProgress schedule a queued StartTimer,
// whose timer leads to Deliver; while held, they only store. sinceDelivery_ serves both to space
// the deliveries and to limit the time each one spends on events.
JobEvents::JobEvents(std::function<void(int, int)> showProgress, QObject* parent, Start start)
    : QObject(parent), showProgress_(std::move(showProgress)), held_(start == Start::kHeld) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &JobEvents::Deliver);
  sinceDelivery_.start();
}

void JobEvents::Post(std::function<void()> event, Timing timing) {
  const std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(event));
  ScheduleLocked(timing);
}

void JobEvents::SetProgress(int maximum, int position) {
  const std::lock_guard lock(mutex_);
  maximum_ = maximum;
  position_ = position;
  progressChanged_ = true;
  ScheduleLocked(Timing::kNextFrame);
}

// One wake-up of the window's thread per delivery, however many events come meanwhile; one more
// for an event that is not to wait.
void JobEvents::ScheduleLocked(Timing timing) {
  // True only for the first kAtOnce since the last delivery: it may queue a second StartTimer to
  // shorten a wait already running, and later ones add none.
  const bool atOnce = timing == Timing::kAtOnce && !atOnce_;
  atOnce_ = atOnce_ || timing == Timing::kAtOnce;
  if (held_ || (scheduled_ && !atOnce)) return;
  scheduled_ = true;
  // Queued even from the window's own thread: StartTimer locks mutex_, which the caller still
  // holds here, and the timer must be started on its own thread.
  QMetaObject::invokeMethod(this, &JobEvents::StartTimer, Qt::QueuedConnection);
}

void JobEvents::Open() {
  const std::lock_guard lock(mutex_);
  if (!held_) return;
  held_ = false;
  // Nothing was scheduled while held.
  if (!waiting_.empty() || progressChanged_) ScheduleLocked(Timing::kNextFrame);
}

void JobEvents::StartTimer() {
  bool atOnce = false;
  {
    const std::lock_guard lock(mutex_);
    atOnce = atOnce_;
  }
  const qint64 waited = sinceDelivery_.elapsed();
  // At 5 ms since the last delivery the wait is 11 ms; at 40 ms it is 0.
  const int wait = atOnce ? 0 : static_cast<int>(std::max<qint64>(0, kFrameMilliseconds - waited));
  if (timer_.isActive() && timer_.remainingTime() <= wait) return;
  timer_.start(wait);
}

void JobEvents::TakeWaitingLocked() {
  // Appended behind what the last budget left over, so the order of posting holds.
  std::move(waiting_.begin(), waiting_.end(), std::back_inserter(taken_));
  waiting_.clear();
}

void JobEvents::DeliverAll() {
  {
    const std::lock_guard lock(mutex_);
    TakeWaitingLocked();
  }
  while (!taken_.empty()) {
    const std::function<void()> event = std::move(taken_.front());
    taken_.pop_front();
    event();
  }
}

// The progress goes first: an event of this delivery (the end of a run) may reset the bar.
void JobEvents::Deliver() {
  bool progressChanged;
  int maximum;
  int position;
  {
    const std::lock_guard lock(mutex_);
    TakeWaitingLocked();
    progressChanged = progressChanged_;
    progressChanged_ = false;
    maximum = maximum_;
    position = position_;
    // Cleared under the lock that took the events: a later Post schedules a new wake-up, and an
    // earlier one is already in this batch.
    scheduled_ = false;
    atOnce_ = false;
  }
  timer_.stop();
  sinceDelivery_.restart();
  if (progressChanged && showProgress_) showProgress_(maximum, position);
  // The budget is checked between events, so a long one still runs to its end.
  while (!taken_.empty() && sinceDelivery_.elapsed() < kBudgetMilliseconds) {
    const std::function<void()> event = std::move(taken_.front());
    taken_.pop_front();
    event();
  }
  if (delivered_) delivered_();
  if (!taken_.empty()) StartTimer();
}

}  // namespace quorvel
